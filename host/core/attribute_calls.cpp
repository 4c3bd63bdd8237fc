// The object_attr_get*/set* calls: typed access to an object's attributes by name. Every set
// goes through the attribute interface (filter, setter, "attr_modified").
#include "core/host_state.h"

#include <algorithm>

namespace vyr {

namespace {

// An unknown name is an error and creates nothing; otherwise the caller gets the result of
// attr_set unchanged.
vyr_err set_atoms(void* x, vyr_symbol* name, std::span<const vyr_atom> atoms) {
    Attribute* a = find_attribute(x, name);
    if (!a) return VYR_ERR_GENERIC;
    return attr_set(x, a, atoms);
}

// An unknown attribute and a failed getter both give an empty vector. The typed getters below turn
// that into 0, the empty symbol or null, so their callers cannot tell a missing attribute from one
// that holds such a value.
std::vector<vyr_atom> get_atoms(void* x, vyr_symbol* name) {
    Attribute* a = find_attribute(x, name);
    return a ? attr_get(x, a) : std::vector<vyr_atom>{};
}

} // namespace

} // namespace vyr

extern "C" {

// A null argv or a count of zero or less becomes an empty span. Under the default setter that is
// an error for a single value and a valid way to empty an array that has a count field.
VYR_EXPORT vyr_err object_attr_setvalueof(void* x, vyr_symbol* name, long argc, vyr_atom* argv) {
    return vyr::set_atoms(x, name, std::span<const vyr_atom>(argv, argv && argc > 0 ? argc : 0));
}

// *argv must be initialized: null asks for a new array that the caller then owns, anything else is
// the caller's array with room for *argc atoms.
VYR_EXPORT vyr_err object_attr_getvalueof(void* x, vyr_symbol* name, long* argc, vyr_atom** argv) {
    if (!argc || !argv) return VYR_ERR_INVALID_PTR;
    vyr::Attribute* a = vyr::find_attribute(x, name);
    if (!a) return VYR_ERR_GENERIC;
    std::vector<vyr_atom> v = vyr::attr_get(x, a);
    if (!*argv) {
        long n = static_cast<long>(v.size());
        *argv = static_cast<vyr_atom*>(
            sysmem_newptr(static_cast<long>(sizeof(vyr_atom)) * (n ? n : 1)));
        if (!*argv) return VYR_ERR_OUT_OF_MEM;
        std::copy(v.begin(), v.end(), *argv);
        *argc = n;
        return VYR_ERR_NONE;
    }
    // A negative *argc leaves n negative, so it is treated as no room: nothing is copied and the
    // count comes back as 0.
    long n = std::min<long>(*argc, static_cast<long>(v.size()));
    std::copy(v.begin(), v.begin() + (n > 0 ? n : 0), *argv);
    *argc = n > 0 ? n : 0;
    return VYR_ERR_NONE;
}

VYR_EXPORT vyr_err object_attr_setlong(void* x, vyr_symbol* name, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    return vyr::set_atoms(x, name, {&a, 1});
}

VYR_EXPORT vyr_long object_attr_getlong(void* x, vyr_symbol* name) {
    auto v = vyr::get_atoms(x, name);
    return v.empty() ? 0 : atom_getlong(&v[0]);
}

VYR_EXPORT vyr_err object_attr_setfloat(void* x, vyr_symbol* name, double f) {
    vyr_atom a;
    atom_setfloat(&a, f);
    return vyr::set_atoms(x, name, {&a, 1});
}

VYR_EXPORT double object_attr_getfloat(void* x, vyr_symbol* name) {
    auto v = vyr::get_atoms(x, name);
    return v.empty() ? 0.0 : atom_getfloat(&v[0]);
}

VYR_EXPORT vyr_err object_attr_setchar(void* x, vyr_symbol* name, char c) {
    return object_attr_setlong(x, name, c);
}

// Narrows the long to its low eight bits, so a value of 300 comes back as 44.
VYR_EXPORT char object_attr_getchar(void* x, vyr_symbol* name) {
    return static_cast<char>(object_attr_getlong(x, name));
}

VYR_EXPORT vyr_err object_attr_setsym(void* x, vyr_symbol* name, vyr_symbol* s) {
    vyr_atom a;
    atom_setsym(&a, s);
    return vyr::set_atoms(x, name, {&a, 1});
}

VYR_EXPORT vyr_symbol* object_attr_getsym(void* x, vyr_symbol* name) {
    auto v = vyr::get_atoms(x, name);
    return v.empty() ? gensym("") : atom_getsym(&v[0]);
}

VYR_EXPORT vyr_err object_attr_setobj(void* x, vyr_symbol* name, void* o) {
    vyr_atom a;
    atom_setobj(&a, o);
    return vyr::set_atoms(x, name, {&a, 1});
}

VYR_EXPORT void* object_attr_getobj(void* x, vyr_symbol* name) {
    auto v = vyr::get_atoms(x, name);
    return v.empty() ? nullptr : atom_getobj(&v[0]);
}

// max is the room in vals. Only the returned number of entries is written; the rest keep their old
// contents.
VYR_EXPORT long object_attr_getfloat_array(void* x, vyr_symbol* name, long max, float* vals) {
    if (!vals || max <= 0) return 0;
    auto v = vyr::get_atoms(x, name);
    long n = std::min<long>(max, static_cast<long>(v.size()));
    for (long i = 0; i < n; ++i)
        vals[i] = static_cast<float>(atom_getfloat(&v[static_cast<size_t>(i)]));
    return n;
}

// A count of 0 is accepted and sends an empty list, but vals must be non-null even then.
VYR_EXPORT vyr_err object_attr_setfloat_array(void* x, vyr_symbol* name, long count,
                                              const float* vals) {
    if (!vals || count < 0) return VYR_ERR_INVALID_PTR;
    std::vector<vyr_atom> atoms(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        atom_setfloat(&atoms[static_cast<size_t>(i)], vals[i]);
    return vyr::set_atoms(x, name, atoms);
}

// Needs at least four values and ignores further ones. With fewer, *r is left untouched.
VYR_EXPORT vyr_err object_attr_get_rect(void* x, vyr_symbol* name, vyr_rect* r) {
    if (!r) return VYR_ERR_INVALID_PTR;
    auto v = vyr::get_atoms(x, name);
    if (v.size() < 4) return VYR_ERR_GENERIC;
    *r = {atom_getfloat(&v[0]), atom_getfloat(&v[1]), atom_getfloat(&v[2]), atom_getfloat(&v[3])};
    return VYR_ERR_NONE;
}

// The four numbers go in one set, so the setter never sees half a rectangle and listeners get one
// notification instead of four. The order x, y, width, height is the one object_attr_get_rect
// reads back.
VYR_EXPORT vyr_err object_attr_set_rect(void* x, vyr_symbol* name, const vyr_rect* r) {
    if (!r) return VYR_ERR_INVALID_PTR;
    vyr_atom a[4];
    atom_setfloat(&a[0], r->x);
    atom_setfloat(&a[1], r->y);
    atom_setfloat(&a[2], r->width);
    atom_setfloat(&a[3], r->height);
    return vyr::set_atoms(x, name, a);
}

} // extern "C"
