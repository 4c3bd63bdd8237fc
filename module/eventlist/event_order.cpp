// Time order of the shared list's events: the comparator, placing a record, time windows.
#include "eventlist/event_order.h"

#include <algorithm>

long list_event_earlier(void* a, void* b) {
    return static_cast<list_event*>(a)->v[EV_TIME] < static_cast<list_event*>(b)->v[EV_TIME];
}

// Partition test for "starts at or before the probe's time".
static long list_event_not_later(void* a, void* b) {
    return static_cast<list_event*>(a)->v[EV_TIME] <= static_cast<list_event*>(b)->v[EV_TIME];
}

long insert_in_time_order(vyr_linklist* events, list_event* r) {
    return linklist_insert_sorted(events, r, list_event_earlier);
}

void reposition_after_time_change(vyr_linklist* events, list_event* r) {
    // The list was in order before r's time changed. A stable sort keeps every other event
    // where it is and puts r after the earlier times, before the later ones, and among events
    // of its new time by its old position; that place is its old index clamped to the run of
    // equal times among the others.
    long old_index = linklist_objptr2index(events, r);
    if (old_index < 0) return;
    linklist_chuckindex(events, old_index);
    long first_equal = linklist_lowerbound(events, r, list_event_earlier);
    long past_equal = linklist_lowerbound(events, r, list_event_not_later);
    linklist_insertindex(events, r, std::clamp(old_index, first_equal, past_equal));
}

long count_starting_by(vyr_linklist* events, double time) {
    list_event probe{};
    probe.v[EV_TIME] = time;
    return linklist_lowerbound(events, &probe, list_event_not_later);
}
