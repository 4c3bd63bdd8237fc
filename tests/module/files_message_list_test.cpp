// The sequence as message lines: "save", message-list files, and reading them back.
#include "files_fixture.h"

#include "../../host/files/files_state.h"

namespace {

// Calls the "save" method directly and returns what it put in the binbuf as text. Both the binbuf
// and the text made from it are freed here, each by its own call; a null text gives an empty
// string.
std::string saved_text(sequencer* x) {
    vyr_binbuf* b = binbuf_new();
    using save_fn = void (*)(sequencer*, vyr_binbuf*);
    // The method is called through a cast pointer, so save_fn has to match the signature the
    // module gave it; the compiler cannot check this.
    harness::module_harness::method<save_fn>(x, "save")(x, b);
    char* text = nullptr;
    long size = 0;
    EXPECT_EQ(binbuf_totext(b, &text, &size), 0);
    std::string out(text ? text : "");
    sysmem_freeptr(text);
    freeobject(reinterpret_cast<vyr_object*>(b));
    return out;
}

// Splits at newlines and drops a last piece that has none: "a\nb" gives only "a". The line counts
// below therefore rest on each saved message ending its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// What a sequencer with untouched parameters saves, in index order. A changed default in the
// module has to be changed here too.
const std::vector<std::string> default_params = {
    "#X setparam 0 Time 0 0 999999 0 1000 200 0;", "#X setparam 1 Pitch 0 0 127 60 12 4 0;",
    "#X setparam 2 Vel 0 0 127 64 12 4 0;",        "#X setparam 3 Dur 0 1 99999 200 800 200 0;",
    "#X setparam 4 Chan 0 1 16 1 8 1 0;",          "#X setparam 5 Track 0 1 32 1 8 1 0;",
    "#X setparam 6 X1 0 0 999 0 80 20 0;",         "#X setparam 7 X2 0 0 999 0 80 20 0;",
};

} // namespace

// Thirteen is one header, eight parameters, restore, two events and stop. The events are recorded
// with six values and saved with eight, X1 and X2 being 0.
TEST_F(FilesTest, SaveWritesTheThirteenMessagesOfTwoEvents) {
    sequencer* s = make("seq1");
    send_to(s, "record");
    send_to(s, "list 0 60 100 250 1 1");
    send_to(s, "list 500 64 100 250 1 1");
    send_to(s, "stop");
    std::vector<std::string> expected = {"#N scrivlet seq1;"};
    expected.insert(expected.end(), default_params.begin(), default_params.end());
    expected.insert(expected.end(), {"#X restore;", "#X 0 60 100 250 1 1 0 0;",
                                     "#X 500 64 100 250 1 1 0 0;", "#X stop;"});
    EXPECT_EQ(lines_of(saved_text(s)), expected);
}

TEST_F(FilesTest, SaveWritesTimeDifferencesAndAnEmptySequenceAsElevenMessages) {
    // The first number is the time since the event before, so these lie at 100, 100 and 350.
    // Saving must give back 100, 0 and 250, also for the two that share a time.
    record({"100 60 100 10 1 1", "0 61 100 10 1 1", "250 62 100 10 1 1"});
    std::vector<std::string> lines = lines_of(saved_text(seq));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[10], "#X 100 60 100 10 1 1 0 0;");
    EXPECT_EQ(lines[11], "#X 0 61 100 10 1 1 0 0;");
    EXPECT_EQ(lines[12], "#X 250 62 100 10 1 1 0 0;");
    send("clear");
    EXPECT_EQ(lines_of(saved_text(seq)).size(), 11u);
}

TEST_F(FilesTest, AFileReadIntoAnotherSequencerGivesItTheEventsAndParametersButNotTheName) {
    send("setparam 6 Bright 0 -5 50 3 10 0 1");
    record({"100 60 100 250 2 3 7 8", "400 64 90 100 1 1 999 -4"});
    run("writevyr seq.txt");
    EXPECT_TRUE(h.take_console().empty());
    sequencer* other = make("other");
    // The other sequencer holds an event and is still recording when the read arrives. The read
    // has to replace that event, not add to it, and leave the mode idle.
    send_to(other, "record");
    send_to(other, "list 0 40 40 40 1 1");
    send_to(other, "read seq.txt");
    h.host().drain();
    EXPECT_TRUE(h.take_console().empty());
    EXPECT_EQ(events(other), events()) << "X1 and X2 survive";
    EXPECT_EQ(shared(other), events());
    EXPECT_EQ(other->name, gensym("other"));
    EXPECT_EQ(other->params[6].name, gensym("Bright"));
    EXPECT_EQ(other->params[6].lower, -5);
    EXPECT_EQ(other->params[6].unit, 1) << "a unit of 0 is kept as 1";
    EXPECT_EQ(other->mode, transport_mode::idle);
    EXPECT_EQ(other->loading, 0);
}

TEST_F(FilesTest, ReadingAnEmptySequenceFileLeavesTheSequencerEmpty) {
    sequencer* empty = make("empty");
    send_to(empty, "writevyr empty.txt");
    // With a note in place, the read must really clear the sequence: a file without events is a
    // valid one, not a read with nothing to do.
    record({"0 60 100 250 1 1"});
    run("read empty.txt");
    EXPECT_TRUE(events().empty());
}

TEST_F(FilesTest, TheBinaryFormReadsBackLikeTheText) {
    record({"100 60 100 250 2 3 7 8"});
    vyr_binbuf* b = binbuf_new();
    harness::module_harness::method<void (*)(sequencer*, vyr_binbuf*)>(seq, "save")(seq, b);
    // The final 1 asks for the binary form. The file goes to the default folder, where the read
    // below looks for the bare name.
    ASSERT_EQ(binbuf_write(b, "seq.vyrb", defvolume(), 1), 0);
    freeobject(reinterpret_cast<vyr_object*>(b));
    sequencer* other = make("other");
    send_to(other, "read seq.vyrb");
    h.host().drain();
    EXPECT_EQ(events(other), events());
}

TEST_F(FilesTest, AFileThatDoesNotStartWithTheSequencerHeaderIsRefused) {
    record({"0 60 100 250 1 1"});
    struct Case {
        // In turn: no #N header, a header for another class, the class name only in the second
        // message, and an empty file. Each must be refused before the recorded event is touched.
        const char* text;
    } cases[] = {{"#X restore;\n"}, {"#N delay 100;\n#X restore;\n"}, {"#N;\nscrivlet x;\n"}, {""}};
    for (const Case& c : cases) {
        put_text("bad.txt", c.text);
        run("read bad.txt");
        EXPECT_EQ(h.take_console(),
                  (std::vector<std::string>{"scrivlet: error: bad.txt: not a scrivlet file"}))
            << c.text;
        EXPECT_EQ(events().size(), 1u) << c.text;
    }
    // The unclosed quote stops the host's own parsing, so the error is "can't read" and the header
    // is not what gets blamed.
    put_text("quote.txt", "#N scrivlet \"x;\n");
    run("read quote.txt");
    EXPECT_EQ(h.take_console(), (std::vector<std::string>{"scrivlet: error: can't read quote.txt"}))
        << "a file the host cannot read as a message list";
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(FilesTest, OnlyTheSequencersOwnSavedLinesOfAFileReachIt) {
    vyr_object* target = h.make_box("scrivlet", "target");
    ASSERT_NE(target, nullptr);
    // A comma would make the rest of its line a message of its own.
    put_text("evil.txt", "#N scrivlet x;\n#X restore;\ntarget clear;\n#X 0 60 100 250 1 1 0 0;\n"
                         "#X 0 62 100 250 1 1 0 0 , writevyr written.txt;\n"
                         "#N delay 5;\n#X writevyr written.txt;\n#X stop;\n");
    send_to(reinterpret_cast<sequencer*>(target), "record");
    send_to(reinterpret_cast<sequencer*>(target), "list 0 30 30 30 1 1");
    run("read evil.txt");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: evil.txt: line 3 refused: not a line of a saved sequence",
                  "scrivlet: error: evil.txt: line 5 refused: not a line of a saved sequence",
                  "scrivlet: error: evil.txt: line 6 refused: not a line of a saved sequence",
                  "scrivlet: error: evil.txt: line 7 refused: not a line of a saved sequence"}));
    EXPECT_EQ(events(), (std::vector<values>{{0, 60, 100, 250, 1, 1, 0, 0}}));
    EXPECT_EQ(events(reinterpret_cast<sequencer*>(target)).size(), 1u) << "not cleared";
    EXPECT_FALSE(std::filesystem::exists(dir / "written.txt"));
}

TEST_F(FilesTest, AFileOfManyForeignLinesNamesTheFirstTenAndCountsTheRest) {
    std::string text = "#N scrivlet x;\n";
    for (int k = 0; k < 25; ++k)
        text += "someone hello;\n";
    put_text("many.txt", text);
    run("read many.txt");
    std::vector<std::string> lines = h.take_console();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0],
              "scrivlet: error: many.txt: line 2 refused: not a line of a saved sequence");
    EXPECT_EQ(lines[10], "scrivlet: error: many.txt: 15 more lines refused");
}

TEST_F(FilesTest, RolesSurviveASaveAndRestore) {
    // The number after the name is one more than the role: 3 gives role 2, and 5 gives role 4.
    send("setparam 6 X1 3 0 999 0 80 20 0"); // role 2 to X1
    send("setparam 7 X2 5 0 999 0 80 20 0"); // role 4 to X2
    run("writevyr roles.txt");
    sequencer* other = make("other");
    send_to(other, "read roles.txt");
    h.host().drain();
    for (int k = 0; k < EV_COUNT; ++k)
        EXPECT_EQ(other->params[k].role, seq->params[k].role) << k;
    EXPECT_EQ(other->role2_holder, seq->role2_holder);
    EXPECT_EQ(other->role3_holder, seq->role3_holder);
    EXPECT_EQ(other->role4_holder, seq->role4_holder);
    // The comparisons above would also hold if neither sequencer had taken the roles, so the
    // holders are checked against the parameter indexes themselves.
    EXPECT_EQ(other->role2_holder, 6);
    EXPECT_EQ(other->role4_holder, 7);
}
