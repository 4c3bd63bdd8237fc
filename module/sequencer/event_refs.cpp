// The sequencer's two lists of event references: notes awaiting a note-off, skipped score notes.
#include "sequencer/event_refs.h"

namespace {

// Takes a node from spare_refs before asking for memory, so entries released earlier are reused.
// The caller must test for null; nothing has been linked into either list at that point.
event_ref* new_ref(sequencer* x, seq_event* e) {
    event_ref* r = x->spare_refs;
    if (r) {
        x->spare_refs = r->next;
    } else {
        r = static_cast<event_ref*>(sysmem_newptr(sizeof(event_ref)));
        if (!r) {
            object_error(x, "out of memory");
            return nullptr;
        }
    }
    r->event = e;
    r->next = nullptr;
    return r;
}

void discard_chain(event_ref* r) {
    while (r) {
        // Read before the free, since r may not be touched after it.
        event_ref* next = r->next;
        sysmem_freeptr(r);
        r = next;
    }
}

// Recomputes the tail of pending_notes after an unlink.
void fix_pending_tail(sequencer* x) {
    event_ref* tail = x->pending_head;
    while (tail && tail->next)
        tail = tail->next;
    x->pending_tail = tail;
}

} // namespace

void refs_release(sequencer* x, event_ref* r) {
    // This overwrites r->next, so a caller walking a list must have read the successor first.
    r->next = x->spare_refs;
    x->spare_refs = r;
}

bool pending_append(sequencer* x, seq_event* e) {
    event_ref* r = new_ref(x, e);
    if (!r) return false;
    if (x->pending_tail)
        x->pending_tail->next = r;
    else
        x->pending_head = r;
    x->pending_tail = r;
    return true;
}

seq_event* pending_take_first_on(sequencer* x, int32_t pitch) {
    return pending_take_if(x, [pitch](int32_t q) { return q == pitch; });
}

bool skipped_push(sequencer* x, seq_event* e) {
    event_ref* r = new_ref(x, e);
    if (!r) return false;
    r->next = x->skipped_events;
    x->skipped_events = r;
    return true;
}

void refs_discard_all(sequencer* x) {
    discard_chain(x->pending_head);
    discard_chain(x->skipped_events);
    discard_chain(x->spare_refs);
    // The tail must go with the head: pending_append would otherwise write through a freed node.
    x->pending_head = x->pending_tail = nullptr;
    x->skipped_events = nullptr;
    x->spare_refs = nullptr;
}

void refs_forget_event(sequencer* x, const seq_event* e) {
    bool changed = false;
    // link addresses the pointer that leads to r, so the head needs no special case. After an
    // unlink it stays put and already leads to the successor, so neighbouring entries for e go
    // too.
    for (event_ref** link = &x->pending_head; *link;) {
        event_ref* r = *link;
        if (r->event == e) {
            *link = r->next;
            refs_release(x, r);
            changed = true;
            // While following, a dropped entry gives back one of the max_pending_matches places
            // that follow_note counts.
            if (x->mode == transport_mode::following && x->pending_count > 0) --x->pending_count;
        } else {
            link = &r->next;
        }
    }
    if (changed) fix_pending_tail(x);
    for (event_ref** link = &x->skipped_events; *link;) {
        event_ref* r = *link;
        if (r->event == e) {
            *link = r->next;
            refs_release(x, r);
        } else {
            link = &r->next;
        }
    }
}
