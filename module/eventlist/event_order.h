// Time order of the list's events: the comparator, placing a record, and time windows.
#pragma once

#include "eventlist/event_list.h"

// True when a starts strictly earlier than b (the order of ordered_events).
long list_event_earlier(void* a, void* b);
// Sorted insertion: after every event of the same time, so equal times keep insertion order.
long insert_in_time_order(vyr_linklist* events, list_event* r);
// Puts r back in order after its time changed, at the place a stable re-sort of the whole list
// would give it, without walking the list.
void reposition_after_time_change(vyr_linklist* events, list_event* r);
// The number of events that start at or before `time` (they are the first ones in order).
long count_starting_by(vyr_linklist* events, double time);
