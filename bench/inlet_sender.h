// Sends one integer message to an object as its inlet would deliver it (benchmarks of input).
#pragma once

#include <vyr/vyr.h>

struct inlet_sender {
    vyr_object* x;
    vyr_symbol* selector;
    void operator()(vyr_long n) const {
        vyr_atom a;
        atom_setlong(&a, n);
        object_method_typed(x, selector, 1, &a, nullptr);
    }
};
