// quickmap: pairs of pointers looked up from either side, as a host object.
#include "containers/container_object.h"
#include "containers/pair_map.h"

#include <vyr/containers.h>

#include <new>

namespace {

using vyr::containers::PairMap;

// Null in gives null out, so an entry point needs one test for a missing object before it touches
// the map.
PairMap* state(vyr_quickmap* x) {
    return x ? &vyr::containers::state_of<PairMap>(x) : nullptr;
}

} // namespace

extern "C" {

VYR_EXPORT vyr_quickmap* quickmap_new(void) {
    vyr_object* ob = nullptr;
    if (!vyr::containers::new_container<PairMap>("quickmap", &ob)) return nullptr;
    return reinterpret_cast<vyr_quickmap*>(ob);
}

VYR_EXPORT void quickmap_add(vyr_quickmap* x, void* key1, void* key2) {
    if (PairMap* m = state(x)) m->add(key1, key2);
}

// Both arrays must hold n keys. Pairs are taken in index order and later ones win: (A, B) then (A,
// C) leaves only (A, C).
VYR_EXPORT void quickmap_add_many(vyr_quickmap* x, void* const* keys1, void* const* keys2, long n) {
    PairMap* m = state(x);
    if (!m || !keys1 || !keys2 || n <= 0) return;
    size_t count = static_cast<size_t>(n);
    m->add_many({keys1, count}, {keys2, count});
}

// n counts pairs beyond those already held. The catch keeps a failed allocation from leaving a C
// function as an exception.
VYR_EXPORT vyr_err quickmap_reserve(vyr_quickmap* x, long n) {
    PairMap* m = state(x);
    if (!m) return VYR_ERR_GENERIC;
    if (n <= 0) return VYR_ERR_NONE;
    try {
        m->reserve_more(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return VYR_ERR_GENERIC;
    }
    return VYR_ERR_NONE;
}

// The map refuses null sides, so a null result can only mean that no pair was found. A miss also
// writes null to *key2.
VYR_EXPORT vyr_err quickmap_lookup_key1(vyr_quickmap* x, void* key1, void** key2) {
    PairMap* m = state(x);
    void* found = m ? m->second_of(key1) : nullptr;
    if (key2) *key2 = found;
    return found ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

VYR_EXPORT vyr_err quickmap_lookup_key2(vyr_quickmap* x, void* key2, void** key1) {
    PairMap* m = state(x);
    void* found = m ? m->first_of(key2) : nullptr;
    if (key1) *key1 = found;
    return found ? VYR_ERR_NONE : VYR_ERR_GENERIC;
}

// The keys are erased independently: with (A, B) and (C, D) held, dropping A and D removes both
// pairs.
VYR_EXPORT void quickmap_drop(vyr_quickmap* x, void* key1, void* key2) {
    PairMap* m = state(x);
    if (!m) return;
    m->erase_first(key1);
    m->erase_second(key2);
}

VYR_EXPORT long quickmap_getsize(vyr_quickmap* x) {
    PairMap* m = state(x);
    return m ? static_cast<long>(m->size()) : 0;
}

VYR_EXPORT void quickmap_clear(vyr_quickmap* x) {
    if (PairMap* m = state(x)) m->clear();
}

} // extern "C"
