// Symbols are interned names; the common table holds the words the host itself uses.
#include "recorder.h"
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

TEST(Symbols, TheCommonWordsAreTheOnesTheHostSendsAndLooksUp) {
    vyr::Host host;
    vyr_common_symbols* k = common_symbols_gettable();
    ASSERT_EQ(k, common_symbols_gettable());
    EXPECT_STREQ(k->s_empty->s_name, "");
    vyr::testing::recorder_class();
    EXPECT_NE(class_findbyname(k->s_box, gensym("recorder")), nullptr);
    EXPECT_EQ(object_classname(host.top_patcher()), k->s_patcher);
    // A listener hears an attribute set and its source's end by these words, and a message
    // sent by a common word reaches the method of that name.
    std::vector<std::string> log;
    vyr::testing::recorder* listener = vyr::testing::make_recorder(&log);
    vyr::testing::recorder* source = vyr::testing::make_recorder(nullptr);
    object_attach_byptr_register(listener, source, k->s_box);
    object_attr_setlong(source, gensym("number"), 3);
    object_free(source);
    object_method_typed(listener, k->s_bang, 0, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{
                       std::string("notify recorder ") + k->s_attr_modified->s_name + " number",
                       std::string("notify recorder ") + k->s_free->s_name, k->s_bang->s_name}));
    object_free(listener);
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
