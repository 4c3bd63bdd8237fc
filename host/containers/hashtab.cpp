// hashtab: symbol keys and integer keys (two key spaces) to pointer values, as a host object.
#include "containers/container_object.h"
#include "containers/flat_map.h"

#include <vyr/containers.h>

#include <vector>

namespace {

using vyr::containers::FlatMap;
using vyr::containers::key_of;

// Keeps pointer values in two separate maps, one keyed by symbol and one by integer, and offers
// them to C callers as a host object. Each exported call that takes a handle turns it into the
// table inside that object, then works on one map or on both. Whether the table owns its values
// hangs on one flag, read when a value is replaced, when the table is cleared and when it is
// destroyed, so a change of flag also governs values stored earlier.
struct HashTab {
    FlatMap<void*> by_symbol;
    FlatMap<void*> by_long;
    long flags = 0;

    // Off by default, since flags starts at 0: the values then stay the caller's to free.
    bool frees_values() const { return (flags & VYR_HASHTAB_FREEVALUES) != 0; }

    std::vector<void*> values() {
        std::vector<void*> v;
        v.reserve(by_symbol.size() + by_long.size());
        by_symbol.for_each([&](uint64_t, void*& value) { v.push_back(value); });
        by_long.for_each([&](uint64_t, void*& value) { v.push_back(value); });
        return v;
    }

    // Values leave the table before any is freed: freeing one may reach code that uses it.
    void clear() {
        std::vector<void*> v = frees_values() ? values() : std::vector<void*>{};
        by_symbol.clear();
        by_long.clear();
        for (void* value : v)
            object_free(value);
    }

    vyr_err store(FlatMap<void*>& map, uint64_t key, void* value) {
        // The old pointer is copied out before the assignment replaces it in the map. Storing the
        // same pointer again under its key must not free it, hence the comparison below.
        void* old = nullptr;
        if (void** slot = map.find(key)) old = *slot;
        map.insert_or_assign(key, value);
        // The table owns its values with FREEVALUES, so the one it no longer holds goes.
        if (old && old != value && frees_values()) object_free(old);
        return VYR_ERR_NONE;
    }

    // A stored null also gives a null value, so only the return code tells it from a missing key.
    static vyr_err lookup(FlatMap<void*>& map, uint64_t key, void** value) {
        void** slot = map.find(key);
        if (value) *value = slot ? *slot : nullptr;
        return slot ? VYR_ERR_NONE : VYR_ERR_GENERIC;
    }

    ~HashTab() { clear(); }
};

HashTab* state(vyr_hashtab* x) {
    return x ? &vyr::containers::state_of<HashTab>(x) : nullptr;
}

// The cast keeps negative keys distinct: -1 becomes 18446744073709551615, and no other key maps
// there.
uint64_t long_key(vyr_long key) {
    return static_cast<uint64_t>(key);
}

} // namespace

extern "C" {

VYR_EXPORT vyr_hashtab* hashtab_new(long slotcount) {
    vyr_object* ob = nullptr;
    HashTab* t = vyr::containers::new_container<HashTab>("hashtab", &ob);
    if (!t) return nullptr;
    // Only the symbol map gets room in advance; a count of zero or less reserves nothing.
    if (slotcount > 0) t->by_symbol.reserve(static_cast<size_t>(slotcount));
    return reinterpret_cast<vyr_hashtab*>(ob);
}

VYR_EXPORT void hashtab_flags(vyr_hashtab* x, long flags) {
    if (HashTab* t = state(x)) t->flags = flags;
}

VYR_EXPORT vyr_err hashtab_store(vyr_hashtab* x, vyr_symbol* key, void* value) {
    HashTab* t = state(x);
    if (!t || !key) return VYR_ERR_INVALID_PTR;
    return t->store(t->by_symbol, key_of(key), value);
}

VYR_EXPORT vyr_err hashtab_lookup(vyr_hashtab* x, vyr_symbol* key, void** value) {
    HashTab* t = state(x);
    if (!t || !key) {
        if (value) *value = nullptr;
        return VYR_ERR_INVALID_PTR;
    }
    return HashTab::lookup(t->by_symbol, key_of(key), value);
}

// The value is not freed, even with FREEVALUES, and its pointer is not handed back: a caller that
// still needs it must look it up first.
VYR_EXPORT vyr_err hashtab_chuckkey(vyr_hashtab* x, vyr_symbol* key) {
    HashTab* t = state(x);
    if (!t || !key) return VYR_ERR_INVALID_PTR;
    return t->by_symbol.erase(key_of(key)) ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

VYR_EXPORT vyr_err hashtab_storelong(vyr_hashtab* x, vyr_long key, void* value) {
    HashTab* t = state(x);
    if (!t) return VYR_ERR_INVALID_PTR;
    return t->store(t->by_long, long_key(key), value);
}

VYR_EXPORT vyr_err hashtab_lookuplong(vyr_hashtab* x, vyr_long key, void** value) {
    HashTab* t = state(x);
    if (!t) {
        if (value) *value = nullptr;
        return VYR_ERR_INVALID_PTR;
    }
    return HashTab::lookup(t->by_long, long_key(key), value);
}

VYR_EXPORT vyr_err hashtab_chucklong(vyr_hashtab* x, vyr_long key) {
    HashTab* t = state(x);
    if (!t) return VYR_ERR_INVALID_PTR;
    return t->by_long.erase(long_key(key)) ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

VYR_EXPORT long hashtab_getsize(vyr_hashtab* x) {
    HashTab* t = state(x);
    return t ? static_cast<long>(t->by_symbol.size() + t->by_long.size()) : 0;
}

// Values under symbols come before those under integers. One that fn stores during the walk is not
// visited until the next call.
VYR_EXPORT void hashtab_apply(vyr_hashtab* x, vyr_applyfn fn, void* arg) {
    HashTab* t = state(x);
    if (!t || !fn) return;
    // From a copy: a function that changes the table anyway must not upset the walk.
    for (void* value : t->values())
        fn(value, arg);
}

VYR_EXPORT void hashtab_clear(vyr_hashtab* x) {
    if (HashTab* t = state(x)) t->clear();
}

} // extern "C"
