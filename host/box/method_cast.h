// Host-side calls of a class's methods: a vyr_method is cast to the signature of its message
// (and functions of the host go into method tables the other way).
#pragma once

#include <vyr/vyr.h>

namespace vyr::box {

template <typename F> F* method_as(vyr_method m) {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(m));
}

template <typename F> vyr_method as_method(F* fn) {
    return reinterpret_cast<vyr_method>(reinterpret_cast<void (*)()>(fn));
}

} // namespace vyr::box
