// How the list's double values become integers, and the value rule of its edits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "eventlist/event_list.h"

// Truncates toward zero into a signed 32-bit value. Values past either end of the range
// saturate and NaN gives 0, so no conversion is ever undefined.
inline int32_t list_value_to_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The value an edit stores at `index`: pitch keeps its fraction (the pianoroll can place a
// note between two semitones until "truncate"); every other value is a whole number.
inline double list_stored_value(int index, double v) {
    return index == EV_PITCH ? v : static_cast<double>(list_value_to_int32(v));
}

inline bool list_index_valid(long index) {
    return index >= 0 && index < EV_COUNT;
}

// Exactly -1.0: the note has started and its end is not known yet.
inline bool list_event_hanging(const list_event* r) {
    return r->v[EV_DUR] == hanging_duration;
}

inline bool list_values_finite(const double* values) {
    for (int i = 0; i < EV_COUNT; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}
