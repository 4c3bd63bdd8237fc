// Reading the integer arguments of the sequencer's list messages.
#include "sequencer/message_args.h"

#include <limits>

bool read_int_args(void* x, vyr_symbol* selector, long argc, const vyr_atom* argv,
                   std::span<int64_t> out) {
    const char* name = selector ? selector->s_name : "";
    if (argc < 0 || static_cast<size_t>(argc) > out.size()) {
        object_error(x, "%s: argument error", name);
        return false;
    }
    // Types are checked in a pass of their own, so a refused message leaves out untouched.
    for (long k = 0; k < argc; ++k) {
        if (argv[k].a_type != VYR_A_LONG && argv[k].a_type != VYR_A_FLOAT) {
            object_error(x, "%s: argument error", name);
            return false;
        }
    }
    // With three places, "mute 5 3" reads as 5, 3, 0, which params_mute takes as an unmute.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<long>(k) < argc ? atom_getlong(&argv[k]) : 0;
    return true;
}

int32_t clamp_to_int32(int64_t v) {
    // The bounds are 64-bit so that v is compared before it is narrowed: 3000000000 gives
    // 2147483647. store_delay detects an overflow by comparing the result with its input.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
