// Atoms: their text form, and conversions that never go wrong on odd values.
#include "runtime.h"

#include <gtest/gtest.h>

#include <cmath>

// The tests feed small literal inputs to the parser and the atom getters and compare the results
// exactly. Parsing is reached through vyr::parse_atoms, which returns a container, and through
// atom_setparse, which fills the caller's array or allocates one. The conversion test reuses a
// single atom, so each setter has to replace its type as well as its value.
TEST(Atoms, TextParsesIntoIntegersFloatsAndSymbols) {
    struct Case {
        const char* text;
        const char* types; // l integer, f float, s symbol
        const char* back;  // the atoms as text again
    } cases[] = {
        {"60 2.5 hello", "lfs", "60 2.5 hello"},
        {"-3 +4 .5 -.25", "llff", "-3 4 0.5 -0.25"},
        {"1e3 12abc @name", "fss", "1000 12abc @name"},
        {"\"two words\" x", "ss", "two words x"},
        {"99999999999999999999", "f", "1e+20"}, // too big for an integer
        {"inf nan", "ss", "inf nan"},           // words, not numbers
        {"  spaced\tout \n", "ss", "spaced out"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        auto atoms = vyr::parse_atoms(c.text);
        std::string types;
        // Whatever is neither long nor float counts as s.
        for (const vyr_atom& a : atoms)
            types += a.a_type == VYR_A_LONG ? 'l' : a.a_type == VYR_A_FLOAT ? 'f' : 's';
        EXPECT_EQ(types, c.types) << c.text;
        EXPECT_EQ(vyr::atoms_text(atoms), c.back) << c.text;
    }
}

TEST(Atoms, SetparseFillsTheCallersArrayOnlyUpToItsSize) {
    vyr_atom room[2];
    vyr_atom* argv = room;
    long argc = 2;
    ASSERT_EQ(atom_setparse(&argc, &argv, "1 2 3 4"), 0);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(atom_getlong(&room[1]), 2);
    // argc still holds 2 from the first call, yet three atoms come back: with a null argv the old
    // count is no limit.
    argv = nullptr;
    ASSERT_EQ(atom_setparse(&argc, &argv, "a b c"), 0);
    EXPECT_EQ(argc, 3);
    char* text = nullptr;
    long size = 0;
    ASSERT_EQ(atom_gettext(argc, argv, &size, &text, 0), 0);
    EXPECT_STREQ(text, "a b c");
    sysmem_freeptr(text);
    sysmem_freeptr(argv);
}

TEST(Atoms, ConversionsTruncateTowardZeroAndSaturate) {
    vyr_atom a;
    atom_setfloat(&a, -2.9);
    EXPECT_EQ(atom_getlong(&a), -2);
    // 1e30 is far above the 64-bit maximum of about 9.2e18, where a plain cast would be undefined,
    // so the getter has to clamp.
    atom_setfloat(&a, 1e30);
    EXPECT_EQ(atom_getlong(&a), INT64_MAX);
    atom_setfloat(&a, std::nan(""));
    EXPECT_EQ(atom_getlong(&a), 0);
    atom_setsym(&a, gensym("x"));
    EXPECT_EQ(atom_getlong(&a), 0);
    EXPECT_EQ(atom_getfloat(&a), 0);
    atom_setlong(&a, 3);
    EXPECT_EQ(atom_getsym(&a), gensym(""));
}
