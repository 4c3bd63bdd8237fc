// The two lists of event references: `pending_notes` (first in, first out: notes waiting for
// their note-off) and `skipped_events` (last in, first out: score notes the follower passed).
#pragma once

#include "sequencer/sequencer.h"

// Appends e to the end of pending_notes. False (and a console error) without memory.
bool pending_append(sequencer* x, seq_event* e);
// The note-off pairing rule, first on, first off: a note-off ends the oldest waiting note of
// its pitch, so that overlapping notes of one pitch end in the order they began (as the
// shared list's hanging notes and the MIDI reader pair them). Removes that pending entry and
// returns its event, or null when no note of `pitch` waits.
seq_event* pending_take_first_on(sequencer* x, int32_t pitch);
// The same, with the event's pitch tested by `matches(event_pitch)`.
template <typename Match> seq_event* pending_take_if(sequencer* x, Match matches);
// Pushes e onto skipped_events. False (and a console error) without memory.
bool skipped_push(sequencer* x, seq_event* e);
// Takes back a node that the caller unlinked from either list, for a later entry.
void refs_release(sequencer* x, event_ref* r);
// Discards every entry of both lists, and the nodes kept for later entries.
void refs_discard_all(sequencer* x);
// Drops every entry of both lists that refers to e (e is leaving the sequence).
void refs_forget_event(sequencer* x, const seq_event* e);

template <typename Match> seq_event* pending_take_if(sequencer* x, Match matches) {
    event_ref* previous = nullptr;
    for (event_ref* r = x->pending_head; r; previous = r, r = r->next) {
        if (!matches(r->event->v[EV_PITCH])) continue;
        seq_event* e = r->event;
        if (previous)
            previous->next = r->next;
        else
            x->pending_head = r->next;
        if (x->pending_tail == r) x->pending_tail = previous;
        refs_release(x, r);
        return e;
    }
    return nullptr;
}
