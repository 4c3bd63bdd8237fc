// dictionary through its C interface: insertion order and "@key values" arguments.
#include "runtime.h"

#include <vyr/vyr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that entries keep the place of their first insertion, whether they come from parsed
// arguments or are stored one at a time. The tests read entries back by index or by key and
// compare their atoms as text through text_of, which copies the buffer from atom_gettext into a
// string and then frees it.
std::string text_of(long argc, const vyr_atom* argv) {
    char* text = nullptr;
    long size = 0;
    if (argc == 0) return "";
    atom_gettext(argc, argv, &size, &text, 0);
    std::string s = text ? text : "";
    sysmem_freeptr(text);
    return s;
}

} // namespace

// Dictionaries are objects: making and freeing them are host calls, which need a host bound.
class Dictionary : public testing::Test {
  protected:
    vyr::Host host;
};

TEST_F(Dictionary, AttributeArgumentsBecomeEntriesInTheirOrder) {
    vyr_dictionary* d = dictionary_new();
    long argc = 0;
    vyr_atom* argv = nullptr;
    // The atoms before the first @ word belong to no key and make no entry, so four entries
    // result. @empty is followed directly by another key and gets zero atoms.
    atom_setparse(&argc, &argv, "junk 3 @defrect 100 100 920 540 @title scrivlet @empty @locked 1");
    EXPECT_EQ(attr_args_dictionary(d, static_cast<short>(argc), argv), 0);
    sysmem_freeptr(argv);

    const char* keys[] = {"defrect", "title", "empty", "locked"};
    const char* values[] = {"100 100 920 540", "scrivlet", "", "1"};
    ASSERT_EQ(dictionary_getentrycount(d), 4);
    for (long i = 0; i < 4; ++i) {
        vyr_symbol* key = nullptr;
        long n = 0;
        vyr_atom* atoms = nullptr;
        ASSERT_EQ(dictionary_getentry(d, i, &key, &n, &atoms), 0);
        EXPECT_EQ(key, gensym(keys[i]));
        EXPECT_EQ(text_of(n, atoms), values[i]);
    }
    vyr_symbol* key = nullptr;
    // Index 4 is one past the last entry; the call must fail and leave the key null.
    EXPECT_NE(dictionary_getentry(d, 4, &key, &argc, &argv), 0);
    EXPECT_EQ(key, nullptr);
    object_free(d);
}

TEST_F(Dictionary, StoringAKeyAgainReplacesItsAtomsInPlace) {
    vyr_dictionary* d = dictionary_new();
    vyr_atom a[2];
    atom_setlong(&a[0], 1);
    atom_setlong(&a[1], 2);
    dictionary_appendatoms(d, gensym("first"), 1, a);
    dictionary_appendatoms(d, gensym("second"), 2, a);
    // The value grows from one atom to two, yet "first" stays at index 0 and the count stays 2.
    dictionary_appendatoms(d, gensym("first"), 2, a);
    long n = 0;
    vyr_atom* atoms = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("first"), &n, &atoms), 0);
    EXPECT_EQ(text_of(n, atoms), "1 2");
    vyr_symbol* key = nullptr;
    dictionary_getentry(d, 0, &key, &n, &atoms);
    EXPECT_EQ(key, gensym("first"));
    EXPECT_EQ(dictionary_getentrycount(d), 2);
    EXPECT_NE(dictionary_getatoms(d, gensym("third"), &n, &atoms), 0);
    // n held 2 from the earlier lookup, so a failed lookup must reset it.
    EXPECT_EQ(n, 0);
    object_free(d);
}
