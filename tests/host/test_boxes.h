// Boxes for host tests: made in a patcher from arguments as text, as a patcher line makes them.
#pragma once

#include "runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::testing {

// A box named `name` of class `classname` in `patcher`. Null after a test failure that says
// why it was not made.
inline vyr_object* make_box(vyr_object* patcher, const std::string& name, const char* classname,
                            const std::string& args = "") {
    Result<vyr_object*> box =
        patcher_create_box(patcher, gensym(name.c_str()), gensym(classname), parse_atoms(args));
    EXPECT_TRUE(box) << box.error();
    return box.value_or(nullptr);
}

} // namespace vyr::testing
