// dictionary: symbol keys to atom lists, kept in insertion order, as a host object.
#include "containers/container_object.h"
#include "containers/flat_map.h"

#include <vyr/containers.h>

#include <vector>

namespace {

using vyr::containers::FlatMap;
using vyr::containers::key_of;

// Keeps atom lists under symbol keys: entries holds them in insertion order, and index_of gives a
// key's position there. Entries are never removed or reordered, which keeps those positions valid.
// The getters hand out pointers into the stored atoms rather than copies, and attr_args_dictionary
// stores what it parses through dictionary_appendatoms.
struct Dictionary {
    struct Entry {
        vyr_symbol* key;
        std::vector<vyr_atom> atoms;
    };
    std::vector<Entry> entries;
    FlatMap<uint32_t> index_of; // key -> position in entries

    // The result points into entries, so it holds only until the next entry is added.
    Entry* find(vyr_symbol* key) {
        const uint32_t* i = index_of.find(key_of(key));
        return i ? &entries[*i] : nullptr;
    }
};

// Null passes through as null; any other pointer must come from dictionary_new, as the cast checks
// nothing.
Dictionary* state(vyr_dictionary* d) {
    return d ? &vyr::containers::state_of<Dictionary>(d) : nullptr;
}

// A lone "@" is not a name and stays an ordinary value.
bool is_attribute_name(const vyr_atom& a) {
    return a.a_type == VYR_A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@' &&
           a.a_w.w_sym->s_name[1] != '\0';
}

} // namespace

extern "C" {

VYR_EXPORT vyr_dictionary* dictionary_new(void) {
    vyr_object* ob = nullptr;
    if (!vyr::containers::new_container<Dictionary>("dictionary", &ob)) return nullptr;
    return reinterpret_cast<vyr_dictionary*>(ob);
}

// A key that is already there gets the new atoms and keeps its place.
VYR_EXPORT vyr_err dictionary_appendatoms(vyr_dictionary* d, vyr_symbol* key, long argc,
                                          const vyr_atom* argv) {
    Dictionary* dict = state(d);
    if (!dict || !key || argc < 0 || (argc > 0 && !argv)) return VYR_ERR_INVALID_PTR;
    // Copied before the old list is replaced, so argv may point into this same dictionary.
    std::vector<vyr_atom> atoms(argv, argv + argc);
    if (Dictionary::Entry* e = dict->find(key)) {
        e->atoms = std::move(atoms);
        return VYR_ERR_NONE;
    }
    // The size before push_back is the position the new entry takes: the third key gets 2.
    dict->index_of.insert_or_assign(key_of(key), static_cast<uint32_t>(dict->entries.size()));
    dict->entries.push_back({key, std::move(atoms)});
    return VYR_ERR_NONE;
}

// Each output may be null. A missing key gives 0 and null with an error, while a stored empty list
// gives 0 without one. The atoms pointer survives added keys but not a replacement of this key's
// atoms.
VYR_EXPORT vyr_err dictionary_getatoms(vyr_dictionary* d, vyr_symbol* key, long* argc,
                                       vyr_atom** argv) {
    Dictionary* dict = state(d);
    Dictionary::Entry* e = dict && key ? dict->find(key) : nullptr;
    if (argc) *argc = e ? static_cast<long>(e->atoms.size()) : 0;
    if (argv) *argv = e ? e->atoms.data() : nullptr;
    return e ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

VYR_EXPORT long dictionary_getentrycount(vyr_dictionary* d) {
    Dictionary* dict = state(d);
    return dict ? static_cast<long>(dict->entries.size()) : 0;
}

// The index follows insertion order, and replacing a key's atoms doesn't change it.
VYR_EXPORT vyr_err dictionary_getentry(vyr_dictionary* d, long index, vyr_symbol** key, long* argc,
                                       vyr_atom** argv) {
    Dictionary* dict = state(d);
    bool ok = dict && index >= 0 && static_cast<size_t>(index) < dict->entries.size();
    Dictionary::Entry* e = ok ? &dict->entries[static_cast<size_t>(index)] : nullptr;
    if (key) *key = e ? e->key : nullptr;
    if (argc) *argc = e ? static_cast<long>(e->atoms.size()) : 0;
    if (argv) *argv = e ? e->atoms.data() : nullptr;
    return e ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

// Atoms before the first "@name" belong to no key and are left out; "@name" followed directly
// by another "@name" (or the end) stores an empty list.
VYR_EXPORT vyr_err attr_args_dictionary(vyr_dictionary* d, short argc, vyr_atom* argv) {
    if (!state(d) || argc < 0 || (argc > 0 && !argv)) return VYR_ERR_INVALID_PTR;
    long i = 0;
    while (i < argc && !is_attribute_name(argv[i]))
        ++i;
    while (i < argc) {
        // The + 1 drops the "@" from the key.
        vyr_symbol* key = gensym(argv[i].a_w.w_sym->s_name + 1);
        // For "@size 10 20 @on", first is 1 and i stops at 3, so size gets two atoms; then first
        // and i are both 4 and on gets none.
        long first = ++i;
        while (i < argc && !is_attribute_name(argv[i]))
            ++i;
        // A name given twice keeps the later atoms. On an error, the keys stored so far remain.
        vyr_err err = dictionary_appendatoms(d, key, i - first, argv + first);
        if (err != VYR_ERR_NONE) return err;
    }
    return VYR_ERR_NONE;
}

} // extern "C"
