// Attributes (first cut: lookup and setting by message are filled in next).
#include "core/host_state.h"

namespace vyr {

Attribute* find_attribute(void* x, vyr_symbol* name) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !ob->o_class) return nullptr;
    auto it = ob->o_class->attribute_index.find(name);
    if (it != ob->o_class->attribute_index.end()) return it->second;
    if (ob->o_state)
        for (auto& a : ob->o_state->own_attributes)
            if (a->name == name) return a.get();
    return nullptr;
}

vyr_err attr_set_by_message(void*, Attribute*, long, const vyr_atom*) {
    return VYR_ERR_GENERIC;
}

void patcher_attributes_init(vyr_class*, long, long, long) {}

} // namespace vyr
