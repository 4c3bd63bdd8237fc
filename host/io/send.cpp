// Sending a message as a message box would: a leading number makes it int, float or list.
#include "core/host_state.h"

namespace vyr {

vyr_err send_message(vyr_object* to, std::span<const vyr_atom> message) {
    if (!to || message.empty()) return VYR_ERR_INVALID_PTR;
    vyr_common_symbols& k = common();
    std::vector<vyr_atom> atoms(message.begin(), message.end());
    const vyr_atom& first = atoms.front();
    if (first.a_type == VYR_A_LONG || first.a_type == VYR_A_FLOAT) {
        vyr_symbol* s = atoms.size() > 1             ? k.s_list
                        : first.a_type == VYR_A_LONG ? k.s_int
                                                     : k.s_float;
        return object_method_typed(to, s, static_cast<long>(atoms.size()), atoms.data(), nullptr);
    }
    if (first.a_type != VYR_A_SYM) return VYR_ERR_GENERIC;
    return object_method_typed(to, first.a_w.w_sym, static_cast<long>(atoms.size() - 1),
                               atoms.size() > 1 ? atoms.data() + 1 : nullptr, nullptr);
}

} // namespace vyr
