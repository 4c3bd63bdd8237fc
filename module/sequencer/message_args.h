// Reading the integer arguments of the sequencer's list messages ("mute 5 3 1").
#pragma once

#include <cstdint>
#include <span>
#include <vyr/vyr.h>

// Reads up to out.size() integer arguments (missing ones stay 0). Floats are truncated toward
// zero. A symbol or more arguments than out holds is refused with the console error
// "SELECTOR: argument error"; the answer is then false and the message must change nothing.
bool read_int_args(void* x, vyr_symbol* selector, long argc, const vyr_atom* argv,
                   std::span<int64_t> out);

// Clamps a 64-bit value into the 32-bit range of event values and times.
int32_t clamp_to_int32(int64_t v);
