// The file messages: names, dialogs, types and refusals.
#include "files_fixture.h"

#include "../../host/files/files_state.h"

namespace {

// Queues the choice the next file dialog takes. A refused answer fails the test with its reason,
// but the assertion returns only from this helper, so the calling test still runs on.
void answer(const std::string& text) {
    std::string why;
    ASSERT_TRUE(vyr::files::queue_dialog_answer(text, why)) << why;
}

} // namespace

TEST_F(FilesTest, ReadWithoutANameAsksTheDialogAndACancelChangesNothing) {
    record({"0 60 100 250 1 1"});
    run("read");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"open dialog cancelled: no answer was prepared"}));
    // A prepared cancel is an ordinary choice, so unlike the unanswered dialog above it must print
    // nothing.
    answer("cancel");
    run("import 1");
    EXPECT_TRUE(h.take_console().empty());
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(FilesTest, ReadThroughTheDialogTakesTheChosenFileAndItsHalfMillisecondFlag) {
    // The note lasts 7 ticks. With the flag a tick is half a millisecond, so 3.5 is kept as 3; by
    // the division of 96 at the default 500 ms a quarter it would be about 36.
    put("seven.mid", smf(0, 96, {track(cat({{0x00, 0x90, 60, 100, 0x07, 0x80, 60, 0}, eot}))}));
    answer("seven.mid");
    run("read 1");
    EXPECT_EQ(events(), (std::vector<values>{{0, 60, 100, 3, 1, 1, 0, 0}}));
}

TEST_F(FilesTest, ReadOfAMissingNameIsAnError) {
    run("read nothing.mid");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't find nothing.mid (searched " +
                                        searched_folder() + ")"}));
}

TEST_F(FilesTest, WriteWithANameWritesMidiWhateverTheExtension) {
    record({"0 60 100 500 1 1"});
    run("write song.txt");
    EXPECT_EQ(get("song.txt").at(0), 'M');
}

TEST_F(FilesTest, AGivenNamesExtensionTellsItsTypeBeforeItsContent) {
    // Pitch 50 marks the old sequence: a refused read must leave it as the first event.
    record({"0 50 60 100"});
    // Message-list text under a MIDI extension, in capitals: it is refused as bad MIDI, not read
    // by its content.
    put_text("broken.MID", "#N scrivlet x;\n#X 0 60 100 500 1 1 0 0;\n");
    put_text("notes.smf", "MThx");
    put_text("notes.vyrb", "#N scrivlet x;\n");
    put_text("list.dat", "#N scrivlet x;\n#X restore;\n#X 0 62 100 500 1 1 0 0;\n#X stop;\n");
    put("song.txt", smf(0, 96, {track(cat({note(0, 64, 96), eot}))}));
    const struct {
        const char* message;
        std::vector<std::string> console;
        int32_t pitch; // of the first event afterwards
    } cases[] = {
        {"read broken.MID", {"scrivlet: error: broken.MID: bad midi file"}, 50},
        {"read notes.smf", {"scrivlet: error: notes.smf: bad midi file"}, 50},
        {"read notes.vyrb", {"scrivlet: error: can't read notes.vyrb"}, 50},
        {"read list.dat", {}, 62},
        {"read song.txt", {}, 64},
    };
    // The cases share one sequence, so their order counts: the three refusals come first and still
    // find pitch 50, then the two good reads replace it with 62 and 64.
    for (const auto& c : cases) {
        h.take_console();
        run(c.message);
        EXPECT_EQ(h.take_console(), c.console) << c.message;
        ASSERT_FALSE(events().empty()) << c.message;
        EXPECT_EQ(events()[0][EV_PITCH], c.pitch) << c.message;
    }
}

TEST_F(FilesTest, WriteWithoutANameOffersUntitledAndTheTextTypeWritesTheMessageList) {
    record({"0 60 100 500 1 1"});
    answer("song TEXT");
    run("write");
    EXPECT_EQ(get_text("song.txt").substr(0, 12), "#N scrivlet ");
    answer("tune");
    run("write");
    EXPECT_EQ(get("tune.mid").at(0), 'M') << "the offered Midi type and its extension";
}

TEST_F(FilesTest, ExportAndWritevyrThroughTheirDialogs) {
    record({"0 60 100 500 1 1"});
    answer("e.mid");
    run("export 1 0");
    bytes e = get("e.mid");
    // A MIDI header chunk takes 14 bytes: byte 9 is the low byte of the format, and byte 12 opens
    // the division, where 0xE7 is -25 as a signed byte, meaning 25 frames a second.
    ASSERT_GE(e.size(), 14u);
    EXPECT_EQ(e[9], 0);
    EXPECT_EQ(e[12], 0xE7);
    answer("v.mid Midi");
    run("writevyr");
    // The console was not emptied after the export, so its "finished" comes first.
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: finished",
                                        "save dialog cancelled: the type Midi is not offered"}))
        << "writevyr offers the text type only";
    // The name stays bare here, whereas "tune" became "tune.mid" in the plain write.
    answer("v");
    run("writevyr");
    EXPECT_EQ(get_text("v").substr(0, 3), "#N ");
}

TEST_F(FilesTest, ANameLongerThanTheNameBufferIsRefused) {
    std::string name(300, 'n');
    for (const char* selector : {"read", "write", "export", "writevyr"}) {
        run(std::string(selector) + " " + name);
        EXPECT_EQ(h.take_console(),
                  (std::vector<std::string>{"scrivlet: error: " + std::string(selector) +
                                            ": file name longer than 255 characters"}))
            << selector;
    }
}
