// Attributes: named values of an object, stored in its record (by offset, single or array) or,
// for attributes added to one object, in the attribute itself. Every set through the
// attribute interface is clipped by the attribute's filter, goes through its setter and is
// announced to the object's listeners as "attr_modified" with the attribute as data.
#include "core/host_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vyr {

// Attributes travel as void* and carry an object header of their own. In a standard-layout class
// the address of the whole is also the address of its first member, which lets such a pointer
// serve as an object pointer while the header stays first.
static_assert(std::is_standard_layout_v<Attribute>, "an attribute starts with its header");

namespace {

// How one element lies in the record. The type names of attributes map onto these, and unknown has
// element size 0, which the default setter and getter take as a refusal.
enum class Storage { int8, int64, float32, float64, symbol, object, atom, unknown };

// Several names share one layout. "int" as well as "long" means a field of type vyr_long, so a
// record that declares a plain int there would have its neighbour overwritten. A name not listed
// gives unknown, and the default setter then returns an error.
Storage storage_of(vyr_symbol* type) {
    const char* t = type ? type->s_name : "";
    if (!std::strcmp(t, "char")) return Storage::int8;
    if (!std::strcmp(t, "long") || !std::strcmp(t, "atom_long") || !std::strcmp(t, "int"))
        return Storage::int64;
    if (!std::strcmp(t, "float32")) return Storage::float32;
    if (!std::strcmp(t, "float64")) return Storage::float64;
    if (!std::strcmp(t, "symbol") || !std::strcmp(t, "sym")) return Storage::symbol;
    if (!std::strcmp(t, "object") || !std::strcmp(t, "obj")) return Storage::object;
    if (!std::strcmp(t, "atom")) return Storage::atom;
    return Storage::unknown;
}

// Also the stride of array attributes: element i lies at offset + i * size, so a float32 array at
// offset 40 has its element 3 at byte 52.
size_t element_size(Storage s) {
    switch (s) {
    case Storage::int8:
        return 1;
    case Storage::int64:
        return sizeof(vyr_long);
    case Storage::float32:
        return sizeof(float);
    case Storage::float64:
        return sizeof(double);
    case Storage::symbol:
        return sizeof(vyr_symbol*);
    case Storage::object:
        return sizeof(void*);
    case Storage::atom:
        return sizeof(vyr_atom);
    default:
        return 0;
    }
}

// The storage, not the atom's type, picks the conversion: a symbol written to a number field
// stores 0, and a number written to a symbol field stores the empty symbol. memcpy is used because
// the address is computed from a byte offset, with no typed object to assign through.
void write_element(char* at, Storage s, const vyr_atom& a) {
    switch (s) {
    case Storage::int8: {
        // Keeps the low eight bits: 300 is stored as 44. A range has to come from the attribute's
        // clip filter.
        auto v = static_cast<int8_t>(atom_getlong(&a));
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::int64: {
        vyr_long v = atom_getlong(&a);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::float32: {
        // A double beyond what a float holds becomes the largest float of its sign.
        constexpr double most = std::numeric_limits<float>::max();
        // The clamp has to come before the cast, because converting a double outside the range of
        // float is undefined.
        auto v = static_cast<float>(std::clamp(atom_getfloat(&a), -most, most));
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::float64: {
        double v = atom_getfloat(&a);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::symbol: {
        vyr_symbol* v = atom_getsym(&a);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::object: {
        void* v = atom_getobj(&a);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    case Storage::atom:
        std::memcpy(at, &a, sizeof a);
        break;
    default:
        break;
    }
}

// The reverse of write_element, with fewer kinds: both integer layouts come back as long atoms and
// both float layouts as float atoms. The atom starts zeroed, which is what an unknown layout
// returns.
vyr_atom read_element(const char* at, Storage s) {
    vyr_atom a{};
    switch (s) {
    case Storage::int8: {
        int8_t v;
        std::memcpy(&v, at, sizeof v);
        atom_setlong(&a, v);
        break;
    }
    case Storage::int64: {
        vyr_long v;
        std::memcpy(&v, at, sizeof v);
        atom_setlong(&a, v);
        break;
    }
    case Storage::float32: {
        float v;
        std::memcpy(&v, at, sizeof v);
        atom_setfloat(&a, v);
        break;
    }
    case Storage::float64: {
        double v;
        std::memcpy(&v, at, sizeof v);
        atom_setfloat(&a, v);
        break;
    }
    case Storage::symbol: {
        vyr_symbol* v;
        std::memcpy(&v, at, sizeof v);
        // A field that is still null in the record reads as the empty symbol, since atom_setsym
        // replaces null.
        atom_setsym(&a, v);
        break;
    }
    case Storage::object: {
        void* v;
        std::memcpy(&v, at, sizeof v);
        atom_setobj(&a, v);
        break;
    }
    case Storage::atom:
        std::memcpy(&a, at, sizeof a);
        break;
    default:
        break;
    }
    return a;
}

void* attr_getname(Attribute* a) {
    return a->name;
}

// The class shared by all attribute headers, built on first use; the static initializer runs once.
// It is given no constructor, because make_attribute allocates attributes itself.
vyr_class* attr_class() {
    static vyr_class* c = [] {
        vyr_class* k = class_new("attr", nullptr, nullptr, sizeof(Attribute), nullptr, 0);
        class_addmethod(k, as_method(attr_getname), "getname", VYR_A_CANT, 0);
        return k;
    }();
    return c;
}

// Returns an attribute that the caller owns until class_addattr or an object's own_attributes
// takes it. A missing type means "long". The unique_ptr frees the attribute if a step before the
// release throws.
Attribute* make_attribute(const char* name, vyr_symbol* type, long flags, vyr_method get,
                          vyr_method set, long offset) {
    auto a = std::make_unique<Attribute>();
    object_init_header(&a->ob, attr_class());
    a->name = gensym(name ? name : "");
    a->type = type ? type : gensym("long");
    a->flags = flags;
    a->getter = get;
    a->setter = set;
    a->offset = offset;
    return a.release();
}

// The text of a property or object attribute as atoms: symbol-typed texts ("s", and labels)
// stay one symbol, so that "Percentage of the range" is one label; others are parsed.
std::vector<vyr_atom> property_atoms(vyr_symbol* prop, vyr_symbol* type, const char* text) {
    std::string t = text ? text : "";
    // Type "s" keeps any property whole, while "symbol" does so only for the label. With type
    // "symbol", the text Low Range is one atom as a label but two as a default.
    bool one_symbol = (type && (!std::strcmp(type->s_name, "s") ||
                                (!std::strcmp(type->s_name, "symbol") && prop == gensym("label"))));
    if (one_symbol) {
        // Quotes are stripped only as a pair; the length test keeps a single quote character from
        // counting as both ends. Unlike in parse_atoms, backslashes inside stay as they are.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        vyr_atom a;
        atom_setsym(&a, gensym(t.c_str()));
        return {a};
    }
    return parse_atoms(t);
}

// Works on a copy, so the caller's atoms stay as they were and a custom setter may be handed
// mutable ones. With limits 0 and 10, a long 15 becomes 10 and a float -0.5 becomes 0; symbols and
// objects pass unchanged.
std::vector<vyr_atom> clipped(const Attribute* a, std::span<const vyr_atom> atoms) {
    std::vector<vyr_atom> out(atoms.begin(), atoms.end());
    if (!a->clip_min && !a->clip_max) return out;
    for (vyr_atom& v : out) {
        if (v.a_type != VYR_A_LONG && v.a_type != VYR_A_FLOAT) continue;
        double f = atom_getfloat(&v);
        double c = f;
        if (a->clip_min && c < a->min) c = a->min;
        if (a->clip_max && c > a->max) c = a->max;
        // An atom within the limits is not written back. This matters for longs beyond 2^53, which
        // the trip through double would round.
        if (c == f) continue;
        if (v.a_type == VYR_A_LONG)
            atom_setlong(&v, static_cast<vyr_long>(c));
        else
            atom_setfloat(&v, c);
    }
    return out;
}

// The host's own setter: writes the atoms into the record (or the object attribute's value).
vyr_err default_set(void* x, Attribute* a, std::span<const vyr_atom> atoms) {
    // An attribute added to one object has no field in the record; it keeps the atoms as they
    // come, whatever its type says, and an empty list empties it.
    if (a->object_level) {
        a->value.assign(atoms.begin(), atoms.end());
        return VYR_ERR_NONE;
    }
    Storage s = storage_of(a->type);
    size_t size = element_size(s);
    if (!size || !x) return VYR_ERR_GENERIC;
    char* base = static_cast<char*>(x) + a->offset;
    // A float attribute holds a number: NaN and the infinities are refused, nothing changes.
    if (s == Storage::float32 || s == Storage::float64)
        for (const vyr_atom& v : atoms)
            if (v.a_type == VYR_A_FLOAT && !std::isfinite(v.a_w.w_float)) return VYR_ERR_GENERIC;
    if (!a->is_array) {
        // A single value needs at least one atom; further ones are ignored.
        if (atoms.empty()) return VYR_ERR_GENERIC;
        write_element(base, s, atoms[0]);
        return VYR_ERR_NONE;
    }
    // Surplus atoms are dropped: five atoms for a maxsize of 4 write four elements. With fewer
    // atoms, the elements past n keep their old values, and only the count field tells a reader
    // where the valid ones end.
    size_t n = std::min(atoms.size(), static_cast<size_t>(a->maxsize));
    for (size_t i = 0; i < n; ++i)
        write_element(base + i * size, s, atoms[i]);
    // Offset 0 is free to mean "no count field", because the record begins with the object header.
    // The field must be a vyr_long.
    if (a->offsetcount) {
        vyr_long count = static_cast<vyr_long>(n);
        std::memcpy(static_cast<char*>(x) + a->offsetcount, &count, sizeof count);
    }
    return VYR_ERR_NONE;
}

// Mirrors default_set: the same offset, stride and count field. An array without a count field
// always yields maxsize atoms, including elements that were never set.
std::vector<vyr_atom> default_get(void* x, const Attribute* a) {
    if (a->object_level) return a->value;
    Storage s = storage_of(a->type);
    size_t size = element_size(s);
    if (!size || !x) return {};
    const char* base = static_cast<const char*>(x) + a->offset;
    size_t n = 1;
    if (a->is_array) {
        n = static_cast<size_t>(a->maxsize);
        if (a->offsetcount) {
            vyr_long count;
            std::memcpy(&count, static_cast<const char*>(x) + a->offsetcount, sizeof count);
            // The count sits in the object's record, where other code can write it too, so it is
            // not used unchecked as a length. With a maxsize of 4, a stored 9 reads as 4 and a
            // stored -1 as 0.
            n = static_cast<size_t>(std::clamp<vyr_long>(count, 0, a->maxsize));
        }
    }
    std::vector<vyr_atom> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(read_element(base + i * size, s));
    return out;
}

} // namespace

// class_addattr releases the header of an attribute it replaces before destroying it, so the
// destructor looks at the header's state before releasing it.
Attribute::~Attribute() {
    if (ob.o_state) object_release_header(&ob);
}

// Names are compared by address, so look up with the symbol gensym returns for the text. The
// result points into the stored properties; do not keep it across a call to set.
const std::vector<vyr_atom>* Properties::find(vyr_symbol* name) const {
    for (const auto& [k, v] : items)
        if (k == name) return &v;
    return nullptr;
}

// Replaces in place or appends, so a name occurs once and the first match in find is the only one.
void Properties::set(vyr_symbol* name, std::vector<vyr_atom> atoms) {
    for (auto& [k, v] : items)
        if (k == name) {
            v = std::move(atoms);
            return;
        }
    items.emplace_back(name, std::move(atoms));
}

// Class attributes come first, so one of them hides an attribute of the same name added to the
// object. The pointer stays owned by the class or the object. x must begin with an object header.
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

// The common path of every set: refuse a user's set of an opaque attribute, clip, store, then
// announce. The opaque flag binds only calls with by_user, so the host itself can still set such
// an attribute. Code that writes the field directly gets neither the clipping nor the
// notification.
vyr_err attr_set(void* x, void* attr, std::span<const vyr_atom> atoms, bool by_user) {
    auto* a = static_cast<Attribute*>(attr);
    if (!x || !a) return VYR_ERR_INVALID_PTR;
    if (by_user && (a->flags & VYR_ATTR_SET_OPAQUE_USER)) return VYR_ERR_GENERIC;
    std::vector<vyr_atom> values = clipped(a, atoms);
    vyr_err err;
    if (a->setter) {
        using setter_t = vyr_err (*)(void*, void*, long, vyr_atom*);
        // The setter sees the clipped copy, which lives only until this function returns; a setter
        // that wants to keep the atoms must copy them. An empty list arrives as a null pointer
        // with count 0.
        err = method_cast<setter_t>(a->setter)(x, a, static_cast<long>(values.size()),
                                               values.empty() ? nullptr : values.data());
    } else {
        err = default_set(x, a, values);
    }
    // A refused set is not announced. Whether the object is live is asked after the setter has
    // run, since that may be custom code.
    if (err == VYR_ERR_NONE && object_is_live(x)) object_notify(x, common().s_attr_modified, a);
    return err;
}

std::vector<vyr_atom> attr_get(void* x, void* attr) {
    auto* a = static_cast<Attribute*>(attr);
    if (!x || !a) return {};
    if (!a->getter) return default_get(x, a);
    using getter_t = vyr_err (*)(void*, void*, long*, vyr_atom**);
    // Starting from a null array asks the getter to allocate one. It must come from the sysmem
    // functions, because it is freed below once its atoms are copied.
    long argc = 0;
    vyr_atom* argv = nullptr;
    if (method_cast<getter_t>(a->getter)(x, a, &argc, &argv) != VYR_ERR_NONE) {
        // A getter may have allocated before it failed, so its array is freed on this path too.
        sysmem_freeptr(argv);
        return {};
    }
    std::vector<vyr_atom> out(argv, argv + (argv && argc > 0 ? argc : 0));
    sysmem_freeptr(argv);
    return out;
}

vyr_err attr_set_by_message(void* x, Attribute* a, long argc, const vyr_atom* argv) {
    // attr_set would refuse this as well, but with a general error code; testing here lets the
    // message name the real reason. Other failures, such as an infinite value for a float
    // attribute, end in "bad value" below.
    if (a->flags & VYR_ATTR_SET_OPAQUE_USER) {
        object_error(x, "attribute \"%s\" cannot be set by message", a->name->s_name);
        return VYR_ERR_GENERIC;
    }
    vyr_err err = attr_set(x, a, std::span<const vyr_atom>(argv, static_cast<size_t>(argc)), true);
    if (err != VYR_ERR_NONE) object_error(x, "attribute \"%s\": bad value", a->name->s_name);
    return err;
}

// The pointers are borrowed from the class and follow the order of adding. Replacing an attribute
// by class_addattr invalidates its pointer in a list taken earlier.
std::vector<void*> class_attributes(vyr_class* c) {
    std::vector<void*> out;
    if (c)
        for (auto& a : c->attributes)
            out.push_back(a.get());
    return out;
}

vyr_symbol* attr_name(void* attr) {
    return attr ? static_cast<Attribute*>(attr)->name : nullptr;
}
vyr_symbol* attr_type(void* attr) {
    return attr ? static_cast<Attribute*>(attr)->type : nullptr;
}
long attr_flags(void* attr) {
    return attr ? static_cast<Attribute*>(attr)->flags : 0;
}

// Defaults take the same path as other sets, so they are clipped and run custom setters.
// Attributes without a "default" property keep what the record holds. Run after attr_args_process,
// this would overwrite the values given there.
void attr_apply_defaults(void* x) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !ob->o_class) return;
    vyr_symbol* dflt = gensym("default");
    for (auto& a : ob->o_class->attributes)
        if (const std::vector<vyr_atom>* d = a->properties.find(dflt)) attr_set(x, a.get(), *d);
}

// The fields behind the offsets must match the types named here: a vyr_long for "locked", a single
// byte for each of the two scroll flags.
void patcher_attributes_init(vyr_class* c, long locked_offset, long hscroll_offset,
                             long vscroll_offset) {
    class_addattr(c, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, locked_offset));
    class_addattr(
        c, attr_offset_new("enablehscroll", gensym("char"), 0, nullptr, nullptr, hscroll_offset));
    class_addattr(
        c, attr_offset_new("enablevscroll", gensym("char"), 0, nullptr, nullptr, vscroll_offset));
}

} // namespace vyr

using vyr::Attribute;

extern "C" {

// A bad name or offset gives null, which class_addattr answers with an error, so the two calls can
// be nested without a test between them.
VYR_EXPORT void* attr_offset_new(const char* name, vyr_symbol* type, long flags, vyr_method get,
                                 vyr_method set, long offset) {
    if (!name || !*name || offset < 0) return nullptr;
    return vyr::make_attribute(name, type, flags, get, set, offset);
}

// maxsize counts elements, not bytes, and must be at least 1; offsetcount 0 means that the record
// has no count field. The default setter and getter rely on these limits when they convert maxsize
// to an unsigned size.
VYR_EXPORT void* attr_offset_array_new(const char* name, vyr_symbol* type, long maxsize, long flags,
                                       vyr_method get, vyr_method set, long offsetcount,
                                       long offset) {
    if (!name || !*name || offset < 0 || maxsize < 1 || offsetcount < 0) return nullptr;
    Attribute* a = vyr::make_attribute(name, type, flags, get, set, offset);
    a->is_array = true;
    a->maxsize = maxsize;
    a->offsetcount = offsetcount;
    return a;
}

VYR_EXPORT vyr_err class_addattr(vyr_class* c, void* attr) {
    auto* a = static_cast<Attribute*>(attr);
    if (!c || !a) return VYR_ERR_INVALID_PTR;
    // From here the class owns the attribute. When c is null the call has already returned, and
    // the attribute is still the caller's.
    std::unique_ptr<Attribute> owned(a);
    auto it = c->attribute_index.find(a->name);
    if (it != c->attribute_index.end()) {
        // A later attribute of the same name replaces the earlier one, in its place.
        for (auto& slot : c->attributes)
            if (slot.get() == it->second) {
                vyr::object_release_header(&slot->ob);
                slot = std::move(owned);
                // The index holds plain pointers, and the assignment above has just destroyed the
                // attribute this entry named. The old properties went with it, so labels and
                // defaults must be added again after a replacement.
                it->second = a;
                return VYR_ERR_NONE;
            }
    }
    c->attribute_index[a->name] = a;
    c->attributes.push_back(std::move(owned));
    return VYR_ERR_NONE;
}

// The attribute must already have been added to the class. The type given here decides how the
// text is split and may differ from the attribute's own. Parsing the same property again replaces
// its atoms.
VYR_EXPORT vyr_err class_attr_addattr_parse(vyr_class* c, const char* attrname,
                                            const char* propname, vyr_symbol* type, long /*flags*/,
                                            const char* text) {
    if (!c || !attrname || !propname) return VYR_ERR_INVALID_PTR;
    auto it = c->attribute_index.find(gensym(attrname));
    if (it == c->attribute_index.end()) return VYR_ERR_GENERIC;
    vyr_symbol* prop = gensym(propname);
    it->second->properties.set(prop, vyr::property_atoms(prop, type, text));
    return VYR_ERR_NONE;
}

VYR_EXPORT vyr_err object_addattr_parse(void* x, const char* name, vyr_symbol* type, long flags,
                                        const char* text) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !ob->o_state || !name || !*name) return VYR_ERR_INVALID_PTR;
    vyr_symbol* s = gensym(name);
    Attribute* a = nullptr;
    // A repeated name changes only the value: the type and flags of the first call stay. The value
    // is stored directly, without clipping or notification.
    for (auto& own : ob->o_state->own_attributes)
        if (own->name == s) a = own.get();
    if (!a) {
        a = vyr::make_attribute(name, type, flags, nullptr, nullptr, 0);
        // Without this mark the default setter would write at offset 0 of the record, over the
        // object header.
        a->object_level = true;
        ob->o_state->own_attributes.emplace_back(a);
    }
    a->value = vyr::property_atoms(s, type, text);
    return VYR_ERR_NONE;
}

// The limits apply to later sets; a value already stored is not clipped again.
VYR_EXPORT vyr_err attr_addfilter_clip(void* attr, double min, double max, long usemin,
                                       long usemax) {
    auto* a = static_cast<Attribute*>(attr);
    if (!a) return VYR_ERR_INVALID_PTR;
    a->min = min;
    a->max = max;
    a->clip_min = usemin != 0;
    a->clip_max = usemax != 0;
    return VYR_ERR_NONE;
}

// Splits the arguments into runs led by "@name": 5 @size 1 2 @mode a skips the 5, sets size to 1 2
// and mode to a. An unknown name or a missing value is reported and the next run is still
// processed, so the result is VYR_ERR_NONE even then.
VYR_EXPORT vyr_err attr_args_process(void* x, short argc, vyr_atom* argv) {
    if (!x || argc <= 0 || !argv) return VYR_ERR_NONE;
    auto is_key = [&](long k) {
        return argv[k].a_type == VYR_A_SYM && argv[k].a_w.w_sym &&
               argv[k].a_w.w_sym->s_name[0] == '@';
    };
    long i = 0;
    // Atoms before the first "@name" are not attribute arguments.
    while (i < argc && !is_key(i))
        ++i;
    while (i < argc) {
        vyr_symbol* name = gensym(argv[i].a_w.w_sym->s_name + 1);
        // Stepping past the key first guarantees progress even when another key follows at once; i
        // == start then means that no value was given.
        long start = ++i;
        while (i < argc && !is_key(i))
            ++i;
        Attribute* a = vyr::find_attribute(x, name);
        if (!a) {
            object_error(x, "no attribute \"%s\"", name->s_name);
            continue;
        }
        if (i == start) {
            object_error(x, "attribute \"%s\": no value", name->s_name);
            continue;
        }
        vyr::attr_set(x, a,
                      std::span<const vyr_atom>(argv + start, static_cast<size_t>(i - start)));
    }
    return VYR_ERR_NONE;
}

VYR_EXPORT void* object_attr_get(void* x, vyr_symbol* name) {
    return vyr::find_attribute(x, name);
}

// The atoms still belong to the attribute and must not be freed. *argc is cleared first, so a
// failed lookup reports 0 as well.
VYR_EXPORT const vyr_atom* attr_property(void* attr, vyr_symbol* property, long* argc) {
    auto* a = static_cast<Attribute*>(attr);
    if (argc) *argc = 0;
    if (!a) return nullptr;
    const std::vector<vyr_atom>* v = a->properties.find(property);
    if (!v) return nullptr;
    if (argc) *argc = static_cast<long>(v->size());
    return v->data();
}

} // extern "C"
