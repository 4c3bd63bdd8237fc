// linklist: the C interface over OrderedList, as a host object.
#include "containers/container_object.h"
#include "containers/ordered_list.h"

#include <vyr/containers.h>

namespace {

using vyr::containers::OrderedList;

// Gives C callers an ordered list of distinct, non-null pointers, held as a host object. Each
// exported call that takes a handle finds the list behind it, checks its arguments, passes the
// work to OrderedList and turns the result into C terms, with -1 where there is no index. The list
// owns its items unless told otherwise: clearing, destroying and deleting free them, while the
// chuck calls only take them out. This function is the callback that a clear hands to the list for
// that.
void free_item(void* item, void*) {
    object_free(item);
}

struct LinkList {
    OrderedList list;
    long flags = 0;

    // The flag turns freeing off, so a new list, with flags at 0, frees its items. This is the
    // reverse of hashtab, where freeing must be asked for.
    bool frees_items() const { return (flags & VYR_LINKLIST_DONTFREE) == 0; }

    // Items leave the list before any is freed: freeing one may reach code that looks at the
    // list. Nothing is allocated for it, so that a clear cannot fail half way.
    void clear() { list.clear(frees_items() ? free_item : nullptr, nullptr); }

    ~LinkList() { clear(); }
};

LinkList* state(vyr_linklist* x) {
    return x ? &vyr::containers::state_of<LinkList>(x) : nullptr;
}

// npos is tested before the cast, so that "no such place" reaches C callers as -1.
long as_index(size_t i) {
    return i == OrderedList::npos ? -1 : static_cast<long>(i);
}

} // namespace

extern "C" {

VYR_EXPORT vyr_linklist* linklist_new(void) {
    vyr_object* ob = nullptr;
    if (!vyr::containers::new_container<LinkList>("linklist", &ob)) return nullptr;
    return reinterpret_cast<vyr_linklist*>(ob);
}

VYR_EXPORT void linklist_flags(vyr_linklist* x, long flags) {
    if (LinkList* l = state(x)) l->flags = flags;
}

VYR_EXPORT long linklist_append(vyr_linklist* x, void* item) {
    LinkList* l = state(x);
    return l ? as_index(l->list.append(item)) : -1;
}

VYR_EXPORT long linklist_append_new(vyr_linklist* x, void* item) {
    LinkList* l = state(x);
    return l ? as_index(l->list.append_new(item)) : -1;
}

// Null items and items already in the list are skipped, so the result may be less than n:
// appending a, b, a to an empty list returns 2.
VYR_EXPORT long linklist_append_many(vyr_linklist* x, void* const* items, long n) {
    LinkList* l = state(x);
    if (!l || !items || n <= 0) return 0;
    return static_cast<long>(l->list.append_many({items, static_cast<size_t>(n)}));
}

// cmp(a, b) is nonzero when a goes before b. The list must already be in that order, as the place
// is found by binary search; an item equal to others goes after them.
VYR_EXPORT long linklist_insert_sorted(vyr_linklist* x, void* item, vyr_cmpfn cmp) {
    LinkList* l = state(x);
    if (!l || !cmp) return -1;
    return as_index(l->list.insert_sorted(item, cmp));
}

// An index past the end appends: with 3 items, index 10 puts the item at 3 and returns 3. A null
// item or one already in the list gives -1.
VYR_EXPORT long linklist_insertindex(vyr_linklist* x, void* item, long index) {
    LinkList* l = state(x);
    if (!l || index < 0) return -1;
    return as_index(l->list.insert_at(item, static_cast<size_t>(index)));
}

VYR_EXPORT void* linklist_getindex(vyr_linklist* x, long index) {
    LinkList* l = state(x);
    if (!l || index < 0) return nullptr;
    return l->list.at(static_cast<size_t>(index));
}

VYR_EXPORT long linklist_getsize(vyr_linklist* x) {
    LinkList* l = state(x);
    return l ? static_cast<long>(l->list.size()) : 0;
}

VYR_EXPORT long linklist_objptr2index(vyr_linklist* x, void* item) {
    LinkList* l = state(x);
    return l ? as_index(l->list.index_of(item)) : -1;
}

VYR_EXPORT long linklist_next(vyr_linklist* x, void* item, void** next) {
    LinkList* l = state(x);
    // Starts as npos so that a null handle also returns -1. The last item and an item not in the
    // list give the same answer: -1 and a null next.
    size_t index = OrderedList::npos;
    void* found = l ? l->list.next(item, &index) : nullptr;
    if (next) *next = found;
    return as_index(index);
}

VYR_EXPORT long linklist_prev(vyr_linklist* x, void* item, void** prev) {
    LinkList* l = state(x);
    size_t index = OrderedList::npos;
    void* found = l ? l->list.prev(item, &index) : nullptr;
    if (prev) *prev = found;
    return as_index(index);
}

VYR_EXPORT long linklist_last(vyr_linklist* x, void** item) {
    LinkList* l = state(x);
    void* found = l ? l->list.last() : nullptr;
    if (item) *item = found;
    return found ? static_cast<long>(l->list.size()) - 1 : -1;
}

// Success is 0, not the index the item had. The item is not freed, whatever the flags say.
VYR_EXPORT long linklist_chuckobject(vyr_linklist* x, void* item) {
    LinkList* l = state(x);
    return l && l->list.remove(item) ? 0 : -1;
}

VYR_EXPORT void* linklist_chuckindex(vyr_linklist* x, long index) {
    LinkList* l = state(x);
    if (!l || index < 0) return nullptr;
    return l->list.remove_at(static_cast<size_t>(index));
}

VYR_EXPORT long linklist_deleteobject(vyr_linklist* x, void* item) {
    LinkList* l = state(x);
    if (!l || !l->list.remove(item)) return -1;
    // Freed only once it is out of the list, so code reached by the free no longer finds it there.
    if (l->frees_items()) object_free(item);
    return 0;
}

// Items that compare equal keep their order.
VYR_EXPORT void linklist_sort(vyr_linklist* x, vyr_cmpfn cmp) {
    LinkList* l = state(x);
    if (l && cmp) l->list.sort(cmp);
}

VYR_EXPORT void linklist_apply(vyr_linklist* x, vyr_applyfn fn, void* arg) {
    LinkList* l = state(x);
    if (!l || !fn) return;
    if (!l->list.for_each([&](void* item) { fn(item, arg); }))
        object_error(x, "the list changed while a function was applied to it; stopped");
}

VYR_EXPORT void linklist_clear(vyr_linklist* x) {
    LinkList* l = state(x);
    if (l) l->clear();
}

VYR_EXPORT long linklist_prepare_lookups(vyr_linklist* x) {
    LinkList* l = state(x);
    if (!l) return -1;
    return l->list.prepare_lookups() ? 0 : -1;
}

// Counts the leading items x for which cmp(x, probe) is nonzero, in a list already sorted by cmp.
// For keys 10, 20, 20, 30 and a probe of 20 the result is 1; for a probe of 40 it is 4, the size
// and not a valid index.
VYR_EXPORT long linklist_lowerbound(vyr_linklist* x, void* probe, vyr_cmpfn cmp) {
    LinkList* l = state(x);
    if (!l || !cmp) return 0;
    return static_cast<long>(l->list.lower_bound(probe, cmp));
}

} // extern "C"
