// Note input: "record", "restore", the parameter inlets, and the left inlet's numbers
// ("int", "float", "list"), which record, follow or pick an event by the transport mode.
#pragma once

#include "sequencer/sequencer.h"

void recording_record(sequencer* x);
void recording_restore(sequencer* x);
// "in1" to "in7": the value of parameter N from inlet N.
template <int N> void recording_in(sequencer* x, vyr_long value);
void recording_int(sequencer* x, vyr_long t);
void recording_float(sequencer* x, double f);
void recording_list(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);

void recording_set_current(sequencer* x, int index, vyr_long value);

template <int N> void recording_in(sequencer* x, vyr_long value) {
    static_assert(N >= 1 && N < EV_COUNT);
    recording_set_current(x, N, value);
}
