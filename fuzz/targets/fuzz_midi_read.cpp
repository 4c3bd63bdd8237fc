// libFuzzer target: fuzz_entries::read_midi (see fuzz_entries.h).
#include "fuzz_entries.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = fuzz_entries::read_midi({data, size});
    // The entry only returns its finding as text; aborting turns it into a crash, for which
    // libFuzzer saves the input.
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_midi_read: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
