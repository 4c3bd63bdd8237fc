// Handlers of every signature go into the host's method table as vyr_method; the host calls
// each through the signature of its message.
#pragma once

#include <vyr/vyr.h>

template <typename F> vyr_method widget_method(F* fn) {
    return reinterpret_cast<vyr_method>(reinterpret_cast<void (*)()>(fn));
}
