// A small class for host tests: it records every message and notification it gets.
#pragma once

#include "core/state.h"
#include "runtime.h"

#include <string>
#include <vector>

namespace vyr::testing {

struct recorder {
    vyr_object ob;
    std::vector<std::string>* log;
    vyr_long number;
    double real;
    vyr_symbol* word;
    float range[2];
    vyr_long count;
    double values[4];
    int8_t flag;
    void* outlet;
};

// Registered once per process under "recorder" (box namespace) and "recorder_nobox".
vyr_class* recorder_class();
recorder* make_recorder(std::vector<std::string>* log);

} // namespace vyr::testing
