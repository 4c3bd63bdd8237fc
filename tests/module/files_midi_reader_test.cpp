// The MIDI file reader through "read": the notes handed to the sequencer and its list, and
// what the user is told.
#include "files_fixture.h"

#include "../../host/files/files_state.h"
#include "../../host/memory/fault_injection.h"

namespace {

// Builds a row in the order events() uses: velocity comes before duration, unlike the notes of the
// parse tests. The last two values are 0 for a note read from a file.
values ev(int32_t time, int32_t pitch, int32_t vel, int32_t dur, int32_t chan = 1,
          int32_t track = 1) {
    return {time, pitch, vel, dur, chan, track, 0, 0};
}

} // namespace

// read_midi returns the console lines of the read, so an empty result means the user was told
// nothing.
TEST_F(FilesTest, NinetySixTicksAtTheStartingTempoAreHalfASecond) {
    EXPECT_TRUE(read_midi(smf(0, 96, {track(cat({note(0, 60, 96), eot}))})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)}));
    EXPECT_EQ(shared(), events()) << "the shared list holds the completed note too";
}

// All cases run on the same sequencer. Finding exactly one note after each of them shows that a
// read replaces the former events instead of adding to them, even when it stops early.
TEST_F(FilesTest, HowAReadEndsIsSaidOnceAndTheNotesReadStay) {
    const bytes good = note(0, 60, 96);
    struct Case {
        const char* what;
        bytes file;
        std::vector<std::string> lines;
    } cases[] = {
        {"a whole file", smf(0, 96, {track(cat({good, eot}))}), {}},
        {"no end of track",
         smf(0, 96, {chunk("MTrk", good)}),
         {"scrivlet: error: in.mid: file ends early: 1 notes read"}},
        {"a corrupt track",
         smf(0, 96, {track(cat({good, {0x00, 0xF0, 0x05, 0x01}}))}),
         {"scrivlet: error: in.mid: bad midi file"}},
        {"a delta past 32 bits",
         smf(0, 96, {track(cat({good, {0x90, 0x80, 0x80, 0x80, 0x00, 0x90, 61, 100}, eot}))}),
         {"scrivlet: fdt < 0... something's funky"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_midi(c.file), c.lines) << c.what;
        EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)})) << c.what;
        // A failed read must clear the loading state just as a whole one does, and leave the
        // transport idle.
        EXPECT_EQ(seq->loading, 0);
        EXPECT_EQ(seq->mode, transport_mode::idle);
    }
}

// The header is judged before the old sequence is given up, so these failures leave the recorded
// note alone. A header cut short counts as a bad file, not as one that ends early, since no note
// could have been read.
TEST_F(FilesTest, ABadHeaderOrFormatKeepsTheFormerEvents) {
    record({"0 50 60 100"});
    struct Case {
        const char* what;
        bytes file;
        std::string error;
    } cases[] = {
        {"header length 5", chunk("MThd", {0, 0, 0, 1, 0}), "in.mid: bad midi file"},
        {"short header", bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, "in.mid: bad midi file"},
        {"format 2", smf(2, 96, {track(cat({note(0, 60, 96), eot}))}),
         "MIDI File format 2 not supported"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_midi(c.file), (std::vector<std::string>{"scrivlet: error: " + c.error}))
            << c.what;
        EXPECT_EQ(events(), (std::vector<values>{ev(0, 50, 60, 100)})) << c.what;
        EXPECT_EQ(seq->loading, 0);
    }
}

TEST_F(FilesTest, AFileChosenAsMidiWithoutItsMagicIsABadFile) {
    record({"0 50 60 100"});
    // Only the last letter of the chunk type is wrong; the six bytes of header data are well
    // formed, so the refusal can come only from the type.
    put("in.mid", chunk("MThx", {0, 0, 0, 1, 0, 96}));
    std::string why;
    // A "read" without a name asks for a file, so the answer must be queued before the command
    // runs. It carries both the name and the chosen type, Midi.
    ASSERT_TRUE(vyr::files::queue_dialog_answer("in.mid Midi", why));
    h.take_console();
    run("read");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: in.mid: bad midi file"}));
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 50, 60, 100)}));
}

// Each skipped message must be passed by exactly its own length, or the note after it would be
// misread: the program change has one data byte, the pitch bend two, and the system exclusive
// length of 3 includes the closing F7. Their deltas are all 0, so the note still starts at 0.
TEST_F(FilesTest, SystemExclusiveMayEndWithF7AndOtherMessagesAreReadPast) {
    bytes body = cat({{0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7},
                      {0x00, 0xC0, 0x05},
                      {0x00, 0xE0, 0, 64},
                      {0x00, 0xFF, 0x03, 0x02, 'h', 'i'},
                      note(0, 60, 96),
                      eot});
    EXPECT_TRUE(read_midi(smf(0, 96, {track(body)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)}));
}

TEST_F(FilesTest, AHostReadThatFailsIsAnErrorNotTheEndOfTheFile) {
    bytes body;
    // The file has to be longer than one block of 1024 bytes, or the second read would not reach
    // its data.
    for (int k = 0; k < 300; ++k)
        body = cat({body, note(16, 40 + k % 40, 16)});
    body = cat({body, eot});
    put("in.mid", smf(0, 96, {track(body)}));
    h.take_console();
    // Resetting first makes the count start with this read, and resetting afterwards keeps the
    // fault out of later tests.
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::sysfile_read, 2); // the second 1024 bytes
    run("read in.mid");
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't read in.mid, error 5: Input/output error"}));
    // Notes from the first block remain but not all 300, which shows that the read really stopped
    // in between.
    EXPECT_GT(events().size(), 0u) << "the notes read before it stay";
    EXPECT_LT(events().size(), 300u);
    EXPECT_EQ(seq->loading, 0);
}
