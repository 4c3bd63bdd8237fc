// Boxes made from dictionaries: finding the dictionary among the constructor's arguments, and
// applying the class's attribute defaults and then the dictionary's attributes.
#include "box_layer/box_data.h"
#include "core/state.h"

#include <span>

namespace vyr::box {
namespace {

bool is_dictionary(void* o) {
    static vyr_symbol* const s_dictionary = sym("dictionary");
    return object_is_live(o) && object_classname(o) == s_dictionary;
}

// A class attribute's default: "default", else "defaultname" (the host's named defaults, which
// colour attributes use).
const vyr_atom* default_of(void* attr, long* argc) {
    static vyr_symbol* const s_default = sym("default");
    static vyr_symbol* const s_defaultname = sym("defaultname");
    if (const vyr_atom* argv = attr_property(attr, s_default, argc)) return argv;
    return attr_property(attr, s_defaultname, argc);
}

} // namespace
} // namespace vyr::box

extern "C" {

VYR_EXPORT vyr_dictionary* object_dictionaryarg(long argc, vyr_atom* argv) {
    if (!argv || argc <= 0) return nullptr;
    for (long i = argc - 1; i >= 0; --i)
        if (argv[i].a_type == VYR_A_OBJ && vyr::box::is_dictionary(argv[i].a_w.w_obj))
            return reinterpret_cast<vyr_dictionary*>(argv[i].a_w.w_obj);
    return nullptr;
}

// Keys that name no attribute of x (the box's class and id, the host's own box keys) are not
// x's business and are passed over.
VYR_EXPORT vyr_err attr_dictionary_process(void* x, vyr_dictionary* d) {
    if (!vyr::object_is_live(x)) return VYR_ERR_INVALID_PTR;
    vyr_class* c = static_cast<vyr_object*>(x)->o_class;
    for (void* attr : vyr::class_attributes(c)) {
        long argc = 0;
        const vyr_atom* argv = vyr::box::default_of(attr, &argc);
        if (argv && argc > 0)
            vyr::attr_set(x, attr, std::span<const vyr_atom>(argv, static_cast<size_t>(argc)));
    }
    if (!d) return VYR_ERR_NONE;
    const long entries = dictionary_getentrycount(d);
    for (long i = 0; i < entries; ++i) {
        vyr_symbol* key = nullptr;
        long argc = 0;
        vyr_atom* argv = nullptr;
        if (dictionary_getentry(d, i, &key, &argc, &argv) != VYR_ERR_NONE || !key) continue;
        void* attr = object_attr_get(x, key);
        if (!attr) continue;
        vyr::attr_set(x, attr,
                      std::span<const vyr_atom>(argv, argv ? static_cast<size_t>(argc) : 0));
    }
    return VYR_ERR_NONE;
}

} // extern "C"
