#include "runtime.h"

#include <gtest/gtest.h>

TEST(Symbols, SameNameGivesSameSymbol) {
    EXPECT_EQ(gensym("abc"), gensym("abc"));
    EXPECT_NE(gensym("abc"), gensym("abd"));
    EXPECT_STREQ(gensym("abc")->s_name, "abc");
}
