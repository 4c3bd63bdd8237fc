// The sequencer's own changes mirrored silently into its shared list.
#include "sequencer/shared_mirror.h"

#include "eventlist/event_list.h"

// Passes a single value, a time shift or a question about other listeners on to the shared list,
// and does nothing when there is no such list.
void mirror_value(sequencer* x, const seq_event* e, int index) {
    if (!x->shared_list || !e || index < 0 || index >= EV_COUNT) return;
    event_list_mirror_value(x->shared_list, const_cast<seq_event*>(e), index,
                            static_cast<double>(e->v[index]));
}

void mirror_shift(sequencer* x, int64_t delta) {
    if (!x->shared_list) return;
    event_list_mirror_shift(x->shared_list, static_cast<double>(delta));
}

bool alone_on_shared_list(sequencer* x) {
    event_list* list = x->shared_list;
    if (!list || list->busy || list->notifying || x->adding) return false;
    // An attachment of x's own is discounted: one listener that is x gives 1 - 1 = 0, so x is
    // alone.
    return object_listener_count(list) - (object_is_attached(x, list) ? 1 : 0) == 0;
}
