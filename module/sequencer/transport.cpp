// Playback paced from outside: "start", "next", "stop", "startat", "nth" and one event's output.
#include "sequencer/transport.h"

#include "sequencer/event_store.h"
#include "sequencer/message_args.h"
#include "sequencer/params.h"

#include "module_globals.h"

#include <array>

namespace {

// While a file is read into the sequencer its lines are messages to it; none of them may play
// anything into the patch.
bool reading_a_file(const sequencer* x) {
    return g_module.loading_target == x;
}

} // namespace

void output_event(sequencer* x, const seq_event* e, bool note_on) {
    if (event_is_muted(x, e) || reading_a_file(x)) return;
    // The patch may remove the event while its values go out; send from a copy.
    const seq_event values = *e;
    ++x->output_busy;
    for (int k = EV_X2; k >= EV_PITCH; --k) {
        const int32_t v = (k == EV_VEL && !note_on) ? 0 : values.v[k];
        outlet_int(x->params[k].outlet, v);
    }
    --x->output_busy;
}

void output_time(sequencer* x, int64_t n) {
    if (reading_a_file(x)) return;
    outlet_int(x->params[EV_TIME].outlet, n);
}

seq_event* locate_note(sequencer* x, int32_t pitch, int32_t velocity, int32_t channel) {
    for (seq_event* e = first_event(x); e; e = event_after(x, e)) {
        if (e->v[EV_PITCH] == pitch && e->v[EV_VEL] == velocity && e->v[EV_CHAN] == channel) {
            x->cursor = e;
            return e;
        }
    }
    x->cursor = nullptr;
    object_post(x, "note not found");
    return nullptr;
}

void transport_start(sequencer* x) {
    sequencer_reset(x);
    x->cursor = first_event(x);
    if (!x->cursor) {
        object_post(x, "no sequence");
        return;
    }
    output_time(x, x->cursor->v[EV_TIME]);
    x->mode = transport_mode::playing;
}

void transport_next(sequencer* x) {
    if (x->output_busy) {
        // Reached from inside one of our own outputs: do not nest, try again shortly.
        clock_delay(x->retry_clock, 1);
        return;
    }
    if (x->mode != transport_mode::playing || !x->cursor) {
        object_post(x, "not playing");
        return;
    }
    seq_event* e = x->cursor;
    const int64_t time = e->v[EV_TIME];
    const uint32_t events_epoch = x->events_epoch;
    output_event(x, e, true);
    // The patch removed events or moved the playback while e went out: that change wins.
    if (x->events_epoch != events_epoch || x->cursor != e) return;
    seq_event* n = event_after(x, e);
    x->cursor = n;
    if (n) {
        output_time(x, n->v[EV_TIME] - time);
    } else {
        output_time(x, -1);
        sequencer_reset(x);
    }
}

void transport_stop(sequencer* x) {
    sequencer_reset(x);
}

void transport_startat(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::array<int64_t, 3> a{};
    if (!read_int_args(x, s, argc, argv, a)) return;
    sequencer_reset(x);
    seq_event* found = locate_note(x, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]),
                                   static_cast<int32_t>(a[2]));
    if (!found) return;
    seq_event* n = event_after(x, found);
    if (!n) return;
    const uint32_t events_epoch = x->events_epoch;
    output_time(x, static_cast<int64_t>(n->v[EV_TIME]) - found->v[EV_TIME]);
    if (x->events_epoch != events_epoch) return;
    x->cursor = n;
    x->mode = transport_mode::playing;
}

void transport_nth(sequencer* x, vyr_long index) {
    if (index < 0) return;
    auto* e = static_cast<seq_event*>(linklist_getindex(x->events, static_cast<long>(index)));
    if (!e) return;
    const int64_t time = e->v[EV_TIME];
    output_event(x, e, true);
    output_time(x, time);
}
