// Containers: ordered lists, hash tables, two-way maps and dictionaries.
// Each container is an object: free it with object_free. A container has no lock of its own:
// its calls are made on the main or the scheduler thread, under the host's lock (object.h
// says what each thread tag means).
#ifndef VYR_CONTAINERS_H
#define VYR_CONTAINERS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vyr_linklist vyr_linklist;
typedef struct vyr_hashtab vyr_hashtab;
typedef struct vyr_quickmap vyr_quickmap;
typedef struct vyr_dictionary vyr_dictionary;

// True (non-zero) when a should come before b.
typedef long (*vyr_cmpfn)(void* a, void* b);
typedef void (*vyr_applyfn)(void* item, void* arg);

// ---------------------------------------------------------------------------------------------
// linklist: an ordered sequence of item pointers. Every operation below is O(log n) or
// amortised O(1) (appending, sorted insertion, index lookup, finding an item, removing it,
// the item after or before it); sort and apply are O(n log n) and O(n).
// Items are unique pointers: an item may be in a list once.

#define VYR_LINKLIST_DONTFREE 2 // never free items (the owner frees them)

// Returns a new empty list; without VYR_LINKLIST_DONTFREE it frees items with object_free
// when they are deleted or cleared or the list is freed.
// The list is the caller's (object_free). Main or scheduler thread.
vyr_linklist* linklist_new(void);
// Main or scheduler thread.
void linklist_flags(vyr_linklist* x, long flags);
// Appends; returns the new index, or -1 when the item is null or already in the list.
// Main or scheduler thread.
long linklist_append(vyr_linklist* x, void* item);
// Appends an item the caller knows is not in the list (nor null), without looking for it: a
// list whose items come in no order of their addresses then never builds its index of them.
// Returns the new index. Main or scheduler thread.
long linklist_append_new(vyr_linklist* x, void* item);
// Appends items[0] to items[n - 1] in order, skipping each one linklist_append would refuse
// (null, or in the list already, which counts one appended earlier in the same call). Returns
// the number appended (0 when n <= 0). The same list as n calls of linklist_append, for far
// less: the items go into the list's leaves directly.
// Main or scheduler thread.
long linklist_append_many(vyr_linklist* x, void* const* items, long n);
// Inserts at the place given by cmp (true when the first argument comes first), after every
// item that the new one does not come before: equal items keep their order of insertion.
// Returns the new index, or -1. Time O(log n) for a list kept in order by this call.
// Main or scheduler thread.
long linklist_insert_sorted(vyr_linklist* x, void* item, vyr_cmpfn cmp);
// Inserts at index (an index past the end appends); returns the new index, or -1 when the item
// is null or already in the list or the index is negative.
// Main or scheduler thread.
long linklist_insertindex(vyr_linklist* x, void* item, long index);
// The item at index, or null past the end.
// Main or scheduler thread.
void* linklist_getindex(vyr_linklist* x, long index);
// Main or scheduler thread.
long linklist_getsize(vyr_linklist* x);
// Index of item, or -1.
long linklist_objptr2index(vyr_linklist* x, void* item);
// *next := the item after `item` (null at the end or when item is not in the list).
// Returns its index or -1.
// Main or scheduler thread.
long linklist_next(vyr_linklist* x, void* item, void** next);
// Main or scheduler thread.
long linklist_prev(vyr_linklist* x, void* item, void** prev);
// *item := the last item (null when empty). Returns its index or -1.
// Main or scheduler thread.
long linklist_last(vyr_linklist* x, void** item);
// Removes item without freeing it. Returns 0, or -1 when it is not in the list.
// Main or scheduler thread.
long linklist_chuckobject(vyr_linklist* x, void* item);
// Removes the item at index without freeing it; returns it or null.
// Main or scheduler thread.
void* linklist_chuckindex(vyr_linklist* x, long index);
// Removes item and frees it unless the list has VYR_LINKLIST_DONTFREE. Returns 0 or -1.
// Main or scheduler thread.
long linklist_deleteobject(vyr_linklist* x, void* item);
// Stable sort by cmp (true when the first comes first). Near O(n) when a few items are out of
// place (the usual case: one item's key changed), O(n log n) at worst.
// Main or scheduler thread.
void linklist_sort(vyr_linklist* x, vyr_cmpfn cmp);
// Calls fn(item, arg) for every item in order. fn must not change the list (a change stops the
// walk there, with a console error).
// Main or scheduler thread.
void linklist_apply(vyr_linklist* x, vyr_applyfn fn, void* arg);
// Removes every item (freeing them unless VYR_LINKLIST_DONTFREE).
// Main or scheduler thread.
void linklist_clear(vyr_linklist* x);
// Makes ready now what finding an item by its pointer needs (objptr2index, chuckobject,
// deleteobject, and the check of insertions against the items held), which a list otherwise
// makes on the first such lookup: one pass over the items, O(n). For a moment when the pause is
// welcome, such as a window opening on the list, so that the first edit after it is quick. Kept
// up to date from then on, until the list is emptied. Returns 0, or -1 without memory (the
// list is as it was and makes it when needed).
// Main or scheduler thread.
long linklist_prepare_lookups(vyr_linklist* x);
// Position of the first item that does not come before `probe` by cmp (binary search in a list
// sorted by cmp): the number of items that come before it.
// Main or scheduler thread.
long linklist_lowerbound(vyr_linklist* x, void* probe, vyr_cmpfn cmp);

// ---------------------------------------------------------------------------------------------
// hashtab: keys are symbols or integers (two separate key spaces), values pointers.
// O(1) expected. Values are not freed unless VYR_HASHTAB_FREEVALUES is set: then the table owns
// them and frees (object_free) a value that a store replaces, and every value on clear and free;
// chucking a key never frees.

#define VYR_HASHTAB_DEFAULT_SLOTS 0
#define VYR_HASHTAB_FREEVALUES 1
// The table is the caller's (object_free). Main or scheduler thread.
vyr_hashtab* hashtab_new(long slotcount);
// Main or scheduler thread.
void hashtab_flags(vyr_hashtab* x, long flags);
// Main or scheduler thread.
vyr_err hashtab_store(vyr_hashtab* x, vyr_symbol* key, void* value);
// Returns 0 and sets *value when found; else non-zero and *value := null.
// Main or scheduler thread.
vyr_err hashtab_lookup(vyr_hashtab* x, vyr_symbol* key, void** value);
// Main or scheduler thread.
vyr_err hashtab_chuckkey(vyr_hashtab* x, vyr_symbol* key); // removes without freeing
// Main or scheduler thread.
vyr_err hashtab_storelong(vyr_hashtab* x, vyr_long key, void* value);
// Main or scheduler thread.
vyr_err hashtab_lookuplong(vyr_hashtab* x, vyr_long key, void** value);
// Main or scheduler thread.
vyr_err hashtab_chucklong(vyr_hashtab* x, vyr_long key);
// Main or scheduler thread.
long hashtab_getsize(vyr_hashtab* x);
// Calls fn(value, arg) for every value (no defined order). fn must not change the table.
// Main or scheduler thread.
void hashtab_apply(vyr_hashtab* x, vyr_applyfn fn, void* arg);
// Main or scheduler thread.
void hashtab_clear(vyr_hashtab* x);

// ---------------------------------------------------------------------------------------------
// quickmap: pairs of pointers, looked up from either side. O(1) expected.

// The map is the caller's (object_free). Main or scheduler thread.
vyr_quickmap* quickmap_new(void);
// Adds the pair (key1, key2), first removing the pair whose first key is key1 and the one whose
// second key is key2. With a null key it does nothing.
// Main or scheduler thread.
void quickmap_add(vyr_quickmap* x, void* key1, void* key2);
// The same as quickmap_add(x, keys1[i], keys2[i]) for i = 0 to n - 1 in order, but far cheaper
// for large n. quickmap_add removes the pair holding key1 as its first key and the one holding
// key2 as its second, then adds (key1, key2); with a null key it does nothing. So of two pairs
// of the batch sharing a first key (or a second key) the later wins and the earlier is gone
// whole, a pair already held goes when the batch names its first key as a first or its second
// key as a second, and pairs with a null key are skipped. n <= 0 adds nothing.
// Main or scheduler thread.
void quickmap_add_many(vyr_quickmap* x, void* const* keys1, void* const* keys2, long n);
// Makes room for n pairs beyond those held, so that adding them (one by one or in batches)
// never copies what is held. VYR_ERR_GENERIC, changing nothing, without memory for it.
// Main or scheduler thread.
vyr_err quickmap_reserve(vyr_quickmap* x, long n);
vyr_err quickmap_lookup_key1(vyr_quickmap* x, void* key1, void** key2);
vyr_err quickmap_lookup_key2(vyr_quickmap* x, void* key2, void** key1);
// Removes the pair that holds key1 as its first key and the pair that holds key2 as its second.
// Main or scheduler thread.
void quickmap_drop(vyr_quickmap* x, void* key1, void* key2);
// Main or scheduler thread.
long quickmap_getsize(vyr_quickmap* x);
// Main or scheduler thread.
void quickmap_clear(vyr_quickmap* x);

// ---------------------------------------------------------------------------------------------
// dictionary: symbol keys to atom lists, in insertion order. Used to create boxes and patchers.

// The dictionary is the caller's (object_free). Main or scheduler thread.
vyr_dictionary* dictionary_new(void);
// Stores a copy of the atoms under key; a key already there keeps its place and gets the new atoms.
// Main or scheduler thread.
vyr_err dictionary_appendatoms(vyr_dictionary* d, vyr_symbol* key, long argc, const vyr_atom* argv);
// Returns 0 and the atoms (owned by the dictionary, valid until it changes) of key.
// Main or scheduler thread.
vyr_err dictionary_getatoms(vyr_dictionary* d, vyr_symbol* key, long* argc, vyr_atom** argv);
// Main or scheduler thread.
long dictionary_getentrycount(vyr_dictionary* d);
// Key and atoms of the entry at index, in insertion order.
// Main or scheduler thread.
vyr_err dictionary_getentry(vyr_dictionary* d, long index, vyr_symbol** key, long* argc,
                            vyr_atom** argv);
// Stores "@key values..." pairs of argv as entries of d (atoms before the first "@key" are
// ignored; "@key" with no values stores an empty list).
// Main or scheduler thread.
vyr_err attr_args_dictionary(vyr_dictionary* d, short argc, vyr_atom* argv);

#ifdef __cplusplus
}
#endif

#endif
