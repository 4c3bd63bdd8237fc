// Files made to do more than they should: a patch that tries to run file commands in its
// boxes, and message lists whose symbols and numbers are of any length and content.
#include "files_fixture.h"

#include "../../host/files/patcher_file.h"

#include <limits>

namespace {

// Looks for "error:" anywhere in a line, since the console puts the class name before it
// ("scrivlet: error: ..."). Plain console lines do not count.
bool has_error(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("error:") != std::string::npos) return true;
    return false;
}

// Wraps s so that the message parser takes it as one symbol, whatever it contains. Quotes and
// backslashes get a backslash first, or they would end the symbol early or swallow the next
// character: a"b becomes "a\"b".
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

TEST_F(FilesTest, APatchCreatesAndConnectsBoxesAndRestoresStateButRunsNothingElse) {
    const std::string evil = (dir / "evil.txt").string();
    put_text("hostile.vyrpatch", "#P vyrpatch 1;\n"
                                 "#N scrivlet hostile @varname s;\n"
                                 "#X writevyr " +
                                     evil +
                                     ";\n"
                                     "#X export evil.mid;\n"
                                     "#X read /etc/hostname;\n"
                                     "#X restore;\n"
                                     "#X 0 60 100 250 1 1 0 0;\n"
                                     "#X stop;\n"
                                     "#N delay 1 @varname d;\n"
                                     "#X 1;\n"
                                     "#N message writevyr evil.txt @varname m;\n"
                                     "#X bang;\n"
                                     "#P connect d 0 m 0;\n"
                                     "#P connect m 0 s 0;\n");
    vyr_object* patcher = h.host().top_patcher();
    // An empty answer means the load succeeded: refused lines show only on the console, and the
    // lines after them are still carried out.
    EXPECT_EQ(vyr::files::load_patch((dir / "hostile.vyrpatch").string(), patcher), "");
    h.host().drain();
    // Had the "1" or the bang got through, its effect could come later than the load. Draining and
    // then moving the clock well past the delay's 1 gives it time to show before the checks.
    h.host().advance(100);
    std::vector<std::string> lines = h.take_console();
    auto* s = reinterpret_cast<sequencer*>(vyr::patcher_find_box(patcher, gensym("s")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(events(s), (std::vector<values>{{0, 60, 100, 250, 1, 1, 0, 0}}));
    EXPECT_NE(vyr::patcher_find_box(patcher, gensym("d")), nullptr);
    EXPECT_NE(vyr::patcher_find_box(patcher, gensym("m")), nullptr);
    // Three file commands to the sequencer, a number to the delay and a bang to the message
    // box are refused, each with an error line; nothing was written or started.
    long refused = 0;
    for (const std::string& l : lines)
        refused += l.find("refused") != std::string::npos;
    EXPECT_EQ(refused, 5) << ::testing::PrintToString(lines);
    EXPECT_FALSE(std::filesystem::exists(evil));
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.mid"));
}

TEST_F(FilesTest, SymbolsAndNumbersOfAnyLengthAndContentRoundTripOrAreRefused) {
    // Names that would change meaning if written bare: separators, line openers of the format,
    // text that reads as a number, a line break, and bytes above 127. The empty and the very long
    // name test the two ends of length.
    const std::vector<std::string> names = {
        std::string(10000, 'p'),
        "",
        "with space",
        "semi;colon",
        "comma,here",
        "\"quoted\"",
        "back\\slash",
        "#X",
        "#N",
        "123",
        "-4.5e7",
        "nan",
        "inf",
        "new\nline",
        "\xC3\xA9\xE2\x99\xAA",
    };
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    for (const std::string& name : names) {
        SCOPED_TRACE("parameter name of " + std::to_string(name.size()) +
                     " bytes: " + name.substr(0, 20));
        sequencer* a = make(unique_name());
        std::vector<vyr_atom> setparam = vyr::parse_atoms(
            "setparam 6 x 0 " + std::to_string(least) + " " + std::to_string(most) + " 0 1 1 0");
        // The name replaces the placeholder x (atom 2, after "setparam" and 6) directly, because
        // parsing it as text could split it or turn "123" into a number.
        atom_setsym(&setparam[2], gensym(name.c_str()));
        vyr::send_message(&a->ob, setparam);
        send_to(a, "record");
        send_to(a, "list 0 60 100 250 1 1 " + std::to_string(most) + " " + std::to_string(least));
        // Starts at the largest 32-bit time and lasts as long again, so its end, 4294967294, does
        // not fit in 32 bits.
        send_to(a, "list " + std::to_string(most) + " 61 1 " + std::to_string(most) + " 16 32 0 0");
        send_to(a, "stop");
        // Drops what the setup printed, so that the next check sees only lines from the write.
        h.take_console();
        send_to(a, "writevyr " + quoted("odd.txt"));
        h.host().drain();
        EXPECT_FALSE(has_error(h.take_console()));
        sequencer* b = make(unique_name());
        send_to(b, "read odd.txt");
        h.host().drain();
        std::vector<std::string> lines = h.take_console();
        EXPECT_FALSE(has_error(lines)) << ::testing::PrintToString(lines);
        // Compared with what a holds, not with the lines sent, so only the trip through the file
        // is tested.
        EXPECT_EQ(events(b), events(a));
        EXPECT_EQ(b->params[6].name, a->params[6].name);
        EXPECT_EQ(b->params[6].lower, a->params[6].lower);
        EXPECT_EQ(b->params[6].upper, a->params[6].upper);
        object_free(&a->ob);
        object_free(&b->ob);
    }
}
