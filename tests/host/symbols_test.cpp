// Symbols are interned names; the common table holds the host's words.
#include "runtime.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Symbols, SameNameGivesSameSymbol) {
    EXPECT_EQ(gensym("abc"), gensym("abc"));
    EXPECT_NE(gensym("abc"), gensym("abd"));
    EXPECT_STREQ(gensym("abc")->s_name, "abc");
    EXPECT_EQ(gensym(nullptr), gensym(""));
}

TEST(Symbols, UniqueSymbolsAreFreshEvenWhenTheirNameWasTakenBefore) {
    vyr_symbol* first = symbol_unique();
    // Someone interns the name the next unique symbol would have had.
    std::string next = "u" + std::to_string(std::stoul(first->s_name + 1) + 1);
    vyr_symbol* taken = gensym(next.c_str());
    vyr_symbol* second = symbol_unique();
    EXPECT_NE(second, first);
    EXPECT_NE(second, taken);
    EXPECT_EQ(second->s_name[0], 'u');
}

TEST(Symbols, TheCommonTableHoldsTheHostsWords) {
    vyr_common_symbols* k = common_symbols_gettable();
    ASSERT_EQ(k, common_symbols_gettable());
    EXPECT_EQ(k->s_box, gensym("box"));
    EXPECT_EQ(k->s_empty, gensym(""));
    EXPECT_EQ(k->s_globalsymbol_binding, gensym("globalsymbol_binding"));
    EXPECT_EQ(k->s_attr_modified, gensym("attr_modified"));
    EXPECT_EQ(k->s_getcommandenabled, gensym("getcommandenabled"));
}

TEST(Text, SnprintfZeroAlwaysTerminatesAndReturnsWhatItWrote) {
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(snprintf_zero(buf, sizeof buf, "%s", "scrivlet"), 5);
    EXPECT_STREQ(buf, "scriv");
    EXPECT_EQ(snprintf_zero(buf, sizeof buf, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
    EXPECT_EQ(snprintf_zero(buf, 1, "%s", "a"), 0);
    EXPECT_STREQ(buf, "");
}
