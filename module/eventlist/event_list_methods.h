// The message handlers of scrivleteventlist, as registered by its class; their contracts are
// the signatures documented in event_list.h.
#pragma once

#include "eventlist/event_list.h"

long event_list_cloneevent(event_list* x, const double* image, void** slot, long pending);
long event_list_removeevent(event_list* x, void* id);
long event_list_gethangingnote(event_list* x, long pitch, void** slot);
long event_list_clearevents(event_list* x);
void event_list_dumpevents(event_list* x);

long event_list_modifyevent(event_list* x, void* id, const double* values);
long event_list_modifyeventvalue(event_list* x, void* id, long index, double value);
void event_list_truncate(event_list* x);

long event_list_getcopy(event_list* x, void* id, double* dest);
long event_list_getsize(event_list* x);
list_event* event_list_getindex(event_list* x, unsigned long position);
void* event_list_getid(event_list* x, const list_event* record);
void event_list_getduration(event_list* x, double* dest);
void* event_list_find(event_list* x, const double* time, const double* pitch);
long event_list_findregion(event_list* x, vyr_linklist* out, const double* start, const double* end,
                           const double* low, const double* high);

// Shared by the handlers: a fresh zeroed record (null without memory), the record an id names
// (or null), and the id of a record (or null).
list_event* list_event_new();
list_event* event_list_record_of(event_list* x, void* id);
void* event_list_id_of(event_list* x, const list_event* r);
// Keeps longest_duration an upper bound of every duration after r's duration was set.
void event_list_note_duration(event_list* x, const list_event* r);
// A duration that leaves the list (its event removed or shortened): when it was the longest,
// the bound is measured again before the next time window.
void event_list_drop_duration(event_list* x, double duration);
