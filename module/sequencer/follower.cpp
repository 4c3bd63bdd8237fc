// Score following: "follow", "followat", "params" and matching incoming pitches.
#include "sequencer/follower.h"

#include "sequencer/event_refs.h"
#include "sequencer/event_store.h"
#include "sequencer/message_args.h"
#include "sequencer/robust_follower.h"
#include "sequencer/transport.h"

#include <array>

void follower_input(sequencer* x) {
    param_desc* p = x->params;
    const int32_t pitch = p[EV_PITCH].current;
    if (p[EV_VEL].received && p[EV_VEL].current == 0) {
        // The performer let go of a note: its matched score note goes out with velocity 0. A
        // note of the same pitch first; else one that matched it an octave away, which would
        // otherwise be left sounding.
        seq_event* e = pending_take_first_on(x, pitch);
        if (!e && x->octave_equivalence)
            e = pending_take_if(
                x, [x, pitch](int32_t q) { return follower_pitch_matches(x, q, pitch); });
        if (!e) return;
        if (x->pending_count > 0) --x->pending_count;
        output_event(x, e, false);
        return;
    }
    if (x->follower == follower_kind::robust)
        robust_follow_note(x, pitch);
    else
        follow_note(x, pitch);
}

void follow_note(sequencer* x, int32_t p) {
    ++x->follow_epoch;
    const follow_guard guard{x, x->events_epoch, x->follow_epoch};

    // Where the score was left.
    seq_event* const s = x->cursor;

    // Score notes passed over earlier may still be played; too old ones are dropped.
    bool matched = false;
    for (event_ref** link = &x->skipped_events; *link;) {
        event_ref* r = *link;
        seq_event* e = r->event;
        if (follower_pitch_matches(x, e->v[EV_PITCH], p)) {
            *link = r->next;
            refs_release(x, r);
            matched = true;
            output_event(x, e, true);
            if (guard.changed()) return;
        } else if (static_cast<int64_t>(x->last_match_time) - e->v[EV_TIME] >= x->match_window) {
            *link = r->next;
            refs_release(x, r);
        } else {
            link = &r->next;
        }
    }

    // A late note answered the pitch, or the score is over: nothing to search.
    if (matched || !s) return;

    // Search ahead: the first lookahead + 1 channel-1 notes always, later ones only while
    // they start within match_window of the last of those. The events passed on the way are
    // kept (the first of them on the stack), so that playing them below need not find s in
    // the list again.
    constexpr size_t passed_kept = 64;
    seq_event* passed[passed_kept];
    size_t passed_count = 0;
    int k = 0;
    bool limited = false;
    int64_t limit = 0;
    seq_event* m = nullptr;
    for (seq_event* e = s; e; e = event_after(x, e)) {
        x->cursor = e;
        if (e->v[EV_CHAN] == 1) {
            if (limited && e->v[EV_TIME] > limit) {
                x->cursor = s; // no match: the score stays where it was
                return;
            }
            if (follower_pitch_matches(x, e->v[EV_PITCH], p)) {
                m = e;
                break;
            }
            if (!limited && ++k > x->lookahead) {
                limited = true;
                limit = static_cast<int64_t>(e->v[EV_TIME]) + x->match_window;
            }
        }
        if (passed_count < passed_kept) passed[passed_count] = e;
        ++passed_count;
    }
    // Reaching the end of the score without a match and without passing the time limit takes
    // the last event examined as the match: a patch may rely on the follower always reaching
    // the end of the score.
    if (!m) {
        m = x->cursor;
        --passed_count; // m was the last event passed
    }

    // The match waits for its note-off (at most max_pending_matches of them at a time).
    x->last_match_time = m->v[EV_TIME];
    if (x->pending_count < max_pending_matches && pending_append(x, m)) ++x->pending_count;

    // The accompaniment between the old and the new position plays at once; channel-1 notes
    // passed over wait in skipped_events. They are taken as the search found them; the patch
    // removing events from inside one of these outputs ends the step (guard).
    auto play_passed = [x, &guard](seq_event* e) {
        if (e->v[EV_CHAN] == 1) {
            skipped_push(x, e);
            return true;
        }
        output_event(x, e, true);
        return !guard.changed();
    };
    const size_t kept = passed_count < passed_kept ? passed_count : passed_kept;
    for (size_t i = 0; i < kept; ++i)
        if (!play_passed(passed[i])) return;
    // A longer run than was kept goes on from the last kept event, through the list.
    if (passed_count > passed_kept)
        for (seq_event* e = event_after(x, passed[kept - 1]); e && e != m; e = event_after(x, e))
            if (!play_passed(e)) return;

    // The matched note itself, then the score moves past it.
    output_event(x, m, true);
    if (guard.changed()) return;
    x->cursor = event_after(x, m);
}

void follower_follow(sequencer* x, vyr_long index) {
    sequencer_reset(x);
    x->last_match_time = 0;
    x->cursor =
        index < 0 ? nullptr
                  : static_cast<seq_event*>(linklist_getindex(x->events, static_cast<long>(index)));
    if (!x->cursor) {
        object_post(x, "follow: out of range");
        return;
    }
    x->mode = transport_mode::following;
    robust_follower_restart(x);
}

void follower_followat(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::array<int64_t, 3> a{};
    if (!read_int_args(x, s, argc, argv, a)) return;
    sequencer_reset(x);
    x->last_match_time = 0;
    seq_event* found = locate_note(x, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]),
                                   static_cast<int32_t>(a[2]));
    if (!found) return;
    // The located note counts as played; following goes on from the one after it.
    x->cursor = event_after(x, found);
    if (x->cursor) x->mode = transport_mode::following;
    robust_follower_restart(x);
}

void follower_params(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::array<int64_t, 3> a{};
    if (!read_int_args(x, s, argc, argv, a)) return;
    x->lookahead = static_cast<int16_t>(argc > 0 ? a[0] : 2);
    x->match_window = static_cast<int16_t>(argc > 1 ? a[1] : 150);
    x->octave_equivalence = static_cast<uint8_t>(argc > 2 ? a[2] : 0);
}

vyr_err follower_set_kind(sequencer* x, void*, long argc, vyr_atom* argv) {
    vyr_symbol* s = argc > 0 && argv && argv[0].a_type == VYR_A_SYM ? argv[0].a_w.w_sym : nullptr;
    follower_kind kind;
    if (s && s == gensym("lookahead")) {
        kind = follower_kind::lookahead;
    } else if (s && s == gensym("robust")) {
        kind = follower_kind::robust;
    } else {
        object_error(x, "follower: expects lookahead or robust");
        return VYR_ERR_GENERIC;
    }
    x->follower = kind;
    x->follower_name = s;
    // Following goes on from the cursor with the follower chosen.
    robust_follower_restart(x);
    return VYR_ERR_NONE;
}
