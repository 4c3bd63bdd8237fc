// Questions other objects ask the list; none of them changes anything or announces anything.
#include <algorithm>
#include <climits>
#include <cmath>

#include "eventlist/event_list.h"
#include "eventlist/event_list_methods.h"
#include "eventlist/event_order.h"

long event_list_getcopy(event_list* x, void* id, double* dest) {
    list_event* r = event_list_record_of(x, id);
    if (!r || !dest) return -1;
    sysmem_copyptr(r, dest, sizeof(list_event));
    return 0;
}

long event_list_getsize(event_list* x) {
    return linklist_getsize(x->ordered_events);
}

list_event* event_list_getindex(event_list* x, unsigned long position) {
    if (position > static_cast<unsigned long>(LONG_MAX)) return nullptr;
    return static_cast<list_event*>(
        linklist_getindex(x->ordered_events, static_cast<long>(position)));
}

void* event_list_getid(event_list* x, const list_event* record) {
    return event_list_id_of(x, record);
}

void event_list_getduration(event_list* x, double* dest) {
    if (!dest) return;
    *dest = 0;
    void* last = nullptr;
    linklist_last(x->ordered_events, &last);
    if (auto* r = static_cast<list_event*>(last)) *dest = r->v[EV_TIME] + r->v[EV_DUR];
}

// Calls visit(r) for the events, in time order, that may sound somewhere from `from` to `to`:
// those starting by `to`, less those that start so long before `from` that no duration reaches
// it. visit returns false to stop.
static void measure_longest(void* item, void* arg) {
    auto* x = static_cast<event_list*>(arg);
    x->longest_duration = std::max(x->longest_duration, static_cast<list_event*>(item)->v[EV_DUR]);
}

template <class Visit>
static void visit_window(event_list* x, double from, double to, Visit visit) {
    if (x->longest_stale) {
        x->longest_duration = 0;
        linklist_apply(x->ordered_events, measure_longest, x);
        x->longest_stale = 0;
    }
    long past = count_starting_by(x->ordered_events, to);
    // An event starting at or before from - longest_duration has ended by `from`; two steps
    // down keep that true after rounding.
    double early = std::nextafter(std::nextafter(from - x->longest_duration, -INFINITY), -INFINITY);
    long first = count_starting_by(x->ordered_events, early);
    if (first >= past) return;
    void* item = linklist_getindex(x->ordered_events, first);
    for (long i = first; i < past && item; ++i) {
        if (!visit(static_cast<list_event*>(item))) return;
        void* next = nullptr;
        linklist_next(x->ordered_events, item, &next);
        item = next;
    }
}

void* event_list_find(event_list* x, const double* time, const double* pitch) {
    if (!time || !pitch) return nullptr;
    const double t = *time;
    const double p = std::trunc(*pitch);
    const list_event* found = nullptr;
    visit_window(x, t, t, [&](const list_event* r) {
        if (r->v[EV_TIME] <= t && t < r->v[EV_TIME] + r->v[EV_DUR] &&
            std::trunc(r->v[EV_PITCH]) == p) {
            found = r;
            return false;
        }
        return true;
    });
    return event_list_id_of(x, found);
}

long event_list_findregion(event_list* x, vyr_linklist* out, const double* start, const double* end,
                           const double* low, const double* high) {
    if (!out) return -2;
    if (!start || !end || !low || !high) return -1;
    const double s = *start, e = *end;
    const double lo = std::trunc(*low), hi = std::trunc(*high);
    visit_window(x, s, e, [&](const list_event* r) {
        double p = std::trunc(r->v[EV_PITCH]);
        if (r->v[EV_TIME] <= e && r->v[EV_TIME] + r->v[EV_DUR] > s && lo <= p && p <= hi)
            linklist_append(out, event_list_id_of(x, r));
        return true;
    });
    return 0;
}
