// Note input: "record", "restore", the parameter inlets and the left inlet's numbers.
#include "sequencer/recording.h"

#include "sequencer/event_refs.h"
#include "sequencer/event_store.h"
#include "sequencer/follower.h"
#include "sequencer/message_args.h"
#include "sequencer/restore_batch.h"
#include "sequencer/shared_mirror.h"
#include "sequencer/transport.h"

#include <cmath>

namespace {

void current_values(const sequencer* x, int32_t values[EV_COUNT]) {
    values[EV_TIME] = x->record_time;
    for (int k = EV_PITCH; k < EV_COUNT; ++k)
        values[k] = x->params[k].current;
}

seq_event* add_current_event(sequencer* x) {
    int32_t values[EV_COUNT];
    current_values(x, values);
    return sequencer_add_event(x, values);
}

// One number at the left inlet while recording: d milliseconds since the previous input.
void record_input(sequencer* x, int32_t d) {
    param_desc* p = x->params;
    x->record_time = clamp_to_int32(static_cast<int64_t>(x->record_time) + d);
    if (p[EV_DUR].received) {
        // A duration came with the note: the event is complete. A saved sequence being
        // restored gathers it, to be handed over with the others.
        int32_t values[EV_COUNT];
        current_values(x, values);
        if (!restore_batch_take(x, values)) x->cursor = sequencer_add_event(x, values);
        p[EV_DUR].received = 0;
        return;
    }
    // The events gathered so far come before this one, and a note-off may end one of them.
    restore_batch_hand_over(x);
    if (p[EV_VEL].current != 0) {
        // A note-on: it waits in pending_notes for its note-off to give it its duration.
        seq_event* e = add_current_event(x);
        x->cursor = e;
        p[EV_DUR].received = 0;
        if (e) pending_append(x, e);
        return;
    }
    // A note-off ends the oldest waiting note of its pitch.
    seq_event* e = pending_take_first_on(x, p[EV_PITCH].current);
    if (!e) return;
    const int64_t length = static_cast<int64_t>(x->record_time) - e->v[EV_TIME];
    e->v[EV_DUR] = length < 0 ? 0 : static_cast<int32_t>(length);
    mirror_value(x, e, EV_DUR);
}

} // namespace

void recording_record(sequencer* x) {
    sequencer_clear(x);
    x->mode = transport_mode::recording;
    x->record_time = 0;
}

void recording_restore(sequencer* x) {
    x->loading = 1;
    sequencer_clear(x); // its reset clears `loading` again
    x->mode = transport_mode::recording;
    x->record_time = 0;
    restore_batch_begin(x);
}

void recording_set_current(sequencer* x, int index, vyr_long value) {
    if (x->loading) return;
    x->params[index].current = static_cast<int32_t>(value);
    x->params[index].received = 1;
}

void recording_int(sequencer* x, vyr_long t) {
    if (x->loading) return;
    const int32_t d = t < 0 ? 0 : clamp_to_int32(t);
    switch (x->mode) {
    case transport_mode::recording:
        record_input(x, d);
        break;
    case transport_mode::following:
        follower_input(x);
        break;
    default:
        transport_nth(x, d);
        break;
    }
}

void recording_float(sequencer* x, double f) {
    if (std::isnan(f)) {
        object_error(x, "float: not a number");
        return;
    }
    // Truncated toward zero; beyond the range of times it stops at the ends.
    const double limited = std::fmax(std::fmin(std::trunc(f), 2147483647.0), -2147483648.0);
    recording_int(x, static_cast<vyr_long>(limited));
}

void recording_list(sequencer* x, vyr_symbol*, long argc, vyr_atom* argv) {
    if (x->loading || argc <= 0) return;
    const long count = argc < long{EV_COUNT} ? argc : long{EV_COUNT};
    for (long k = count - 1; k >= 1; --k)
        if (argv[k].a_type == VYR_A_LONG)
            recording_set_current(x, static_cast<int>(k), argv[k].a_w.w_long);
    if (argv[0].a_type == VYR_A_LONG) recording_int(x, argv[0].a_w.w_long);
}
