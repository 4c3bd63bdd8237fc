// The MIDI file writer, checked byte by byte.
#include "files_fixture.h"

#include "../../host/core/fault_injection.h"

namespace {

const bytes header0 = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
const bytes tempo_event = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

bytes header(int format, int tracks, uint16_t division) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            uint8_t(format),
            0,
            uint8_t(tracks),
            uint8_t(division >> 8),
            uint8_t(division)};
}

} // namespace

TEST_F(FilesTest, OneNoteInFormatZeroIsTheTwelveByteChunk) {
    record({"0 60 100 500 1 1"});
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"),
              cat({header(0, 1, 0x60), chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3C,
                                                      0x00, 0x00, 0xFF, 0x2F, 0x00})}));
    EXPECT_EQ(h.take_console(), (std::vector<std::string>{"scrivlet: finished"}));
}

TEST_F(FilesTest, OneNoteInFormatOneIsTheNineteenByteChunkWithTheTempo) {
    record({"0 60 100 500 1 1"});
    run("export f.mid 0 1");
    bytes expected =
        cat({header(1, 1, 0x60), chunk("MTrk", cat({tempo_event,
                                                    {0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3C, 0x00,
                                                     0x00, 0xFF, 0x2F, 0x00}}))});
    EXPECT_EQ(get("f.mid"), expected);
    EXPECT_EQ(expected.size(), 14u + 8u + 19u);
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: there are 1 tracks",
                                        "scrivlet: highest track numbered 1",
                                        "scrivlet: done with all tracks", "scrivlet: finished"}));
}

TEST_F(FilesTest, HalfMillisecondModeWritesTwoTicksAMillisecondAndNoTempo) {
    record({"0 60 100 500 1 1"});
    run("export f.mid 1 1");
    EXPECT_EQ(get("f.mid"),
              cat({header(1, 1, 0xE728), chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x87, 0x68, 0x90,
                                                        0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

TEST_F(FilesTest, TracksOneAndThreeGiveThreeChunksTheMiddleOneEmpty) {
    record({"0 60 100 500 1 1", "0 64 100 500 1 3"});
    run("export f.mid 0 1");
    bytes notes = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3C, 0x00};
    bytes notes3 = {0x00, 0x90, 0x40, 0x64, 0x60, 0x90, 0x40, 0x00};
    EXPECT_EQ(get("f.mid"), cat({header(1, 3, 0x60), chunk("MTrk", cat({tempo_event, notes, eot})),
                                 chunk("MTrk", eot), chunk("MTrk", cat({notes3, eot}))}));
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: there are 2 tracks",
                                        "scrivlet: highest track numbered 3",
                                        "scrivlet: done with all tracks", "scrivlet: finished"}));
}

TEST_F(FilesTest, WriteChoosesFormatZeroForOneTrackAndFormatOneForMore) {
    record({"0 60 100 500 1 1", "100 62 100 500 1 0"});
    run("write one.mid");
    EXPECT_EQ(get("one.mid")[9], 0) << "tracks 1 and 0 (counted as 1): format 0";
    record({"0 60 100 500 1 1", "100 62 100 500 1 2"});
    run("write two.mid");
    bytes two = get("two.mid");
    EXPECT_EQ(two[9], 1);
    EXPECT_EQ(two[11], 2);
    EXPECT_EQ(seq->mode, transport_mode::idle);
}

TEST_F(FilesTest, EveryByteWrittenIsValidMidi) {
    // A hanging note (duration -1) ends where it starts; values out of range are clamped.
    send("record");
    send("list 0 60 100 -1 1 1");
    send("list 0 200 -5 100 20 1");
    send("stop");
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x00, 0x9F, 0x7F,
                                                         0x00, 0x00, 0x90, 0x3C, 0x00, 0x13, 0x9F,
                                                         0x7F, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

TEST_F(FilesTest, NoteOnsComeBeforeNoteOffsAtTheSameTimeAndChannelsFollowTheLowerBound) {
    send("setparam 4 Chan 0 0 16 1 8 1 0");
    record({"0 60 100 500 1 1", "500 62 100 500 1 1"});
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", {0x00, 0x91, 0x3C, 0x64, 0x60, 0x91, 0x3E,
                                                         0x64, 0x00, 0x91, 0x3C, 0x00, 0x60, 0x91,
                                                         0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

TEST_F(FilesTest, TickDeltasCarryTheirFractionExactly) {
    // 125 notes 1 ms apart, each 1 ms long: 125 ms make exactly 24 ticks, however split.
    std::vector<std::string> lines;
    for (int k = 0; k < 125; ++k)
        lines.push_back((k ? "1" : "0") + std::string(" 60 100 1 1 1"));
    record(lines);
    run("export f.mid 0 0");
    bytes b = get("f.mid");
    long ticks = 0;
    for (size_t p = 22; p + 4 < b.size(); p += 4)
        ticks += b[p]; // each delta is one byte here
    EXPECT_EQ(ticks, 24);
}

TEST_F(FilesTest, AnEmptySequenceWritesOneChunkWithOnlyTheEndOfTrack) {
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", eot)}));
}

TEST_F(FilesTest, AFileThatCannotBeCreatedOrWrittenIsAnErrorNamingIt) {
    record({"0 60 100 500 1 1"});
    send("start");
    h.take_console();
    run("export nodir/f.mid");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't open nodir/f.mid, error 2"}));
    EXPECT_EQ(seq->mode, transport_mode::playing) << "nothing was written, nothing reset";
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    run("export /dev/full 0 0");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't write /dev/full, error 28"}))
        << "a failed write is not \"finished\"";
}

TEST_F(FilesTest, AWriteThatFailsHalfwayIsAnErrorAndLeavesNoFile) {
    std::vector<std::string> lines;
    for (int k = 0; k < 400; ++k)
        lines.push_back("10 60 100 5 1 1");
    record(lines);
    h.take_console();
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::sysfile_write, 2); // the second 1024 bytes
    run("export f.mid 0 0");
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't write f.mid, error 5"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no file, not even a part of one";
    EXPECT_EQ(events().size(), 400u) << "the sequence is unchanged";
}

TEST_F(FilesTest, AMessageListFileThatCannotBeWrittenIsAnError) {
    run("writevyr nodir/seq.txt");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't write nodir/seq.txt"}));
}

TEST_F(FilesTest, ADeltaLongerThanTwentyEightBitsIsCarriedByEmptyTextEvents) {
    // 200,000,000 ms at two ticks a millisecond is 400,000,000 ticks: more than one delta holds.
    record({"200000000 60 100 10 1 1"});
    run("export f.mid 1 0");
    bytes b = get("f.mid");
    const bytes split = {0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0x01, 0x00};
    EXPECT_TRUE(std::search(b.begin(), b.end(), split.begin(), split.end()) != b.end());
    sequencer* back = make("back");
    send_to(back, "read f.mid 1");
    h.host().drain();
    EXPECT_EQ(events(back), (std::vector<values>{{200000000, 60, 100, 10, 1, 1, 0, 0}}));
}

TEST_F(FilesTest, SplitTracksCountsTracksOutsideTheBoundButWritesThemInNoChunk) {
    record({"0 60 100 500 1 0", "0 62 100 500 1 2", "0 64 100 500 1 40"});
    run("export f.mid 0 1");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: there are 3 tracks",
                                        "scrivlet: highest track numbered 32",
                                        "scrivlet: done with all tracks", "scrivlet: finished"}));
    bytes b = get("f.mid");
    EXPECT_EQ(b[11], 32) << "32 chunks";
    EXPECT_EQ(std::count(b.begin(), b.end(), 0x90), 2) << "only the note of track 2";
}
