// Sending a message as a message box would: a leading number makes it int, float or list.
#include "core/host_state.h"

namespace vyr {

vyr_err send_message(vyr_object* to, std::span<const vyr_atom> message) {
    if (!to || message.empty()) return VYR_ERR_INVALID_PTR;
    vyr_common_symbols& k = common();
    // Typed dispatch only reads the atoms (a handler of a list gets a copy of its own), so
    // they go as they are, without a copy per message.
    auto* atoms = const_cast<vyr_atom*>(message.data());
    const long count = static_cast<long>(message.size());
    const vyr_atom& first = atoms[0];
    if (first.a_type == VYR_A_LONG || first.a_type == VYR_A_FLOAT) {
        vyr_symbol* s = count > 1 ? k.s_list : first.a_type == VYR_A_LONG ? k.s_int : k.s_float;
        return object_method_typed(to, s, count, atoms, nullptr);
    }
    if (first.a_type != VYR_A_SYM) return VYR_ERR_GENERIC;
    return object_method_typed(to, first.a_w.w_sym, count - 1, count > 1 ? atoms + 1 : nullptr,
                               nullptr);
}

} // namespace vyr
