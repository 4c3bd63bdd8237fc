// The MIDI file writer, checked byte by byte.
#include "files_fixture.h"

#include <random>

#include "../../host/memory/fault_injection.h"

namespace {

// Format 0, one chunk, 96 ticks a quarter: the same bytes as header(0, 1, 0x60).
const bytes header0 = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
// 07 A1 20 is 500000 microseconds a quarter, or 120 beats a minute, at a delta of 0.
const bytes tempo_event = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

// Only the low byte of the track count is filled, so it serves up to 255 tracks.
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

// The two numbers after the file name choose half-millisecond ticks and one chunk per track. 500
// ms become 96 ticks, 0x60. The note ends with a note-on of velocity 0, and format 0 in this mode
// carries no tempo event.
TEST_F(FilesTest, OneNoteInFormatZeroIsTheTwelveByteChunk) {
    record({"0 60 100 500 1 1"});
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"),
              cat({header(0, 1, 0x60), chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3C,
                                                      0x00, 0x00, 0xFF, 0x2F, 0x00})}));
    EXPECT_EQ(h.take_console(), (std::vector<std::string>{"scrivlet: finished"}));
}

// The seven bytes of the tempo event come before the same twelve as in format 0. Writing by track
// also reports the track counts on the console.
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

// 500 ms are 1000 ticks, which is 7 * 128 + 104 and so goes out as the two bytes 87 68.
TEST_F(FilesTest, HalfMillisecondModeWritesTwoTicksAMillisecondAndNoTempo) {
    record({"0 60 100 500 1 1"});
    run("export f.mid 1 1");
    // 25 frames of 80 ticks: other programs play it at the 2000 ticks a second it holds.
    EXPECT_EQ(get("f.mid"),
              cat({header(1, 1, 0xE750), chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x87, 0x68, 0x90,
                                                        0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

// The chunk count follows the highest track number, not the number of tracks in use. Track 2 must
// still get a chunk, because a reader numbers tracks by the place of their chunks. The tempo
// stands only in the first.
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
    // Byte 9 is the low byte of the format and byte 11 that of the chunk count.
    EXPECT_EQ(get("one.mid")[9], 0) << "tracks 1 and 0 (counted as 1): format 0";
    record({"0 60 100 500 1 1", "100 62 100 500 1 2"});
    run("write two.mid");
    bytes two = get("two.mid");
    EXPECT_EQ(two[9], 1);
    EXPECT_EQ(two[11], 2);
    EXPECT_EQ(seq->mode, transport_mode::idle);
}

// The file must hold only data bytes below 0x80. Pitch 200 becomes 127, velocity -5 becomes 0 and
// channel 20 becomes 16, written as 0x9F. The second note's 100 ms are 19.2 ticks, rounded up to
// 20, or 0x14.
TEST_F(FilesTest, EveryByteWrittenIsValidMidi) {
    // A hanging note (duration -1) ends where it starts; values out of range are clamped.
    send("record");
    send("list 0 60 100 -1 1 1");
    send("list 0 200 -5 100 20 1");
    send("stop");
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x00, 0x9F, 0x7F,
                                                         0x00, 0x00, 0x90, 0x3C, 0x00, 0x14, 0x9F,
                                                         0x7F, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

// The channel written is the note's channel less the lower bound: with a bound of 0, channel 1
// gives 0x91 where the usual bound of 1 gives 0x90. At tick 96 the note-on of pitch 62 goes out
// with the delta 0x60 and the note-off of pitch 60 follows it with a delta of 0.
TEST_F(FilesTest, NoteOnsComeBeforeNoteOffsAtTheSameTimeAndChannelsFollowTheLowerBound) {
    send("setparam 4 Chan 0 0 16 1 8 1 0");
    record({"0 60 100 500 1 1", "500 62 100 500 1 1"});
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", {0x00, 0x91, 0x3C, 0x64, 0x60, 0x91, 0x3E,
                                                         0x64, 0x00, 0x91, 0x3C, 0x00, 0x60, 0x91,
                                                         0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
}

TEST_F(FilesTest, EachMessageGoesAtTheSmallestTickThatReadsBackAsItsMillisecond) {
    // A tick is 125/24 ms: 505 ms is tick 97 (505.2 ms), where truncating would write tick 96
    // and read back 500; 510 and 515 are ticks 98 and 99.
    const std::vector<values> notes = {
        {0, 60, 100, 5, 1, 1, 0, 0}, {505, 62, 100, 5, 1, 1, 0, 0}, {510, 64, 100, 5, 1, 1, 0, 0}};
    // The first number of a recorded line is the wait since the line before, so 0, 505 and 5 give
    // starts of 0, 505 and 510.
    record({"0 60 100 5 1 1", "505 62 100 5 1 1", "5 64 100 5 1 1"});
    ASSERT_EQ(events(), notes);
    run("export f.mid 0 0");
    // Messages fall on ticks 0, 1, 97, 98, 98 and 99, so the deltas are 0, 1, 96, 1, 0 and 1. At
    // tick 98 the start of pitch 64 again precedes the end of pitch 62.
    EXPECT_EQ(
        get("f.mid"),
        cat({header0, chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x01, 0x90, 0x3C, 0x00, 0x60, 0x90,
                                     0x3E, 0x64, 0x01, 0x90, 0x40, 0x64, 0x00, 0x90, 0x3E, 0x00,
                                     0x01, 0x90, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00})}));
    run("read f.mid");
    EXPECT_EQ(events(), notes);
}

TEST_F(FilesTest, ExportThenReadGivesBackTheTimesWithoutDrift) {
    std::vector<std::string> lines;
    std::mt19937 random(5);
    // The pitch repeats every 50 notes and the channel every 16, so the two together repeat only
    // after 400. With 300 notes no two share both, and each note-off has just one note it can end,
    // even when all tracks go into one chunk.
    for (int k = 0; k < 300; ++k)
        lines.push_back(std::to_string(random() % 40) + " " + std::to_string(40 + k % 50) +
                        " 100 " + std::to_string(random() % 3000) + " " +
                        std::to_string(1 + k % 16) + " " + std::to_string(1 + k % 3));
    record(lines);
    const std::vector<values> recorded = events();
    // Notes starting at the same time may come back in another order, so the sequences are
    // compared after sorting.
    auto sorted = [](std::vector<values> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Exports from one sequencer and reads into a new one. The host is drained after each command,
    // so the file is finished before it is read and the events are there before they are compared.
    // Half-millisecond files need the extra 1 on the read, because the reader is told of that mode
    // and does not take it from the file.
    auto round_trip = [&](sequencer* from, const std::string& mode, const std::string& to) {
        send_to(from, "export f.mid " + mode);
        h.host().drain();
        sequencer* back = make(to);
        send_to(back, std::string("read f.mid") + (mode[0] == '1' ? " 1" : ""));
        h.host().drain();
        return back;
    };
    // The first character of mode chooses half-millisecond ticks, the third one chunk per track.
    for (const std::string mode : {"0 1", "0 0", "1 1", "1 0"}) {
        const std::string tag = mode.substr(0, 1) + mode.substr(2);
        sequencer* once = round_trip(seq, mode, "once" + tag);
        // Exporting what was already read back must change nothing, which is how drift would show.
        sequencer* twice = round_trip(once, mode, "twice" + tag);
        std::vector<values> want = recorded;
        if (mode[2] == '0')
            for (values& v : want)
                v[EV_TRACK] = 1; // one chunk
        if (mode[0] == '1') {
            EXPECT_EQ(sorted(events(once)), sorted(want)) << "half-ms ticks hold every ms";
        } else {
            // 96 ticks a quarter hold only the times of their ticks: each goes to the first tick
            // at or after it, once, and stays there.
            const std::vector<values> got = events(once);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k) {
                const int32_t start = got[k][EV_TIME], end = start + got[k][EV_DUR];
                // Rounds up to a tick, then truncates back to milliseconds; a time already on a
                // tick comes out unchanged. 505 gives tick 97 and 505 again, while 501 would also
                // give tick 97 and 505 and so fail. The product is taken in 64 bits so that it
                // cannot overflow.
                EXPECT_EQ(start, int32_t((int64_t(start) * 24 + 124) / 125 * 125 / 24));
                EXPECT_EQ(end, int32_t((int64_t(end) * 24 + 124) / 125 * 125 / 24));
            }
        }
        EXPECT_EQ(sorted(events(twice)), sorted(events(once))) << "export " << mode;
    }
}

// The chunk count stays 1 even without events, and the end of track has a delta of 0.
TEST_F(FilesTest, AnEmptySequenceWritesOneChunkWithOnlyTheEndOfTrack) {
    run("export f.mid 0 0");
    EXPECT_EQ(get("f.mid"), cat({header0, chunk("MTrk", eot)}));
}

TEST_F(FilesTest, AFileThatCannotBeCreatedOrWrittenIsAnErrorNamingIt) {
    record({"0 60 100 500 1 1"});
    // The transport is set playing so that the check below can tell whether the failed export
    // stopped it.
    send("start");
    h.take_console();
    run("export nodir/f.mid");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't open nodir/f.mid, error 2: No such file or directory"}));
    EXPECT_EQ(seq->mode, transport_mode::playing) << "nothing was written, nothing reset";
    // /dev/full opens normally but refuses each write with "no space left", so this reaches the
    // write error and not the open error.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    run("export /dev/full 0 0");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't write /dev/full, error 28: No space left on device"}))
        << "a failed write is not \"finished\"";
}

TEST_F(FilesTest, AWriteThatFailsHalfwayIsAnErrorAndLeavesNoFile) {
    std::vector<std::string> lines;
    // 400 notes of two four-byte messages each make 3200 bytes, enough for a second block to be
    // written.
    for (int k = 0; k < 400; ++k)
        lines.push_back("10 60 100 5 1 1");
    record(lines);
    h.take_console();
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::sysfile_write, 2); // the second 1024 bytes
    run("export f.mid 0 0");
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't write f.mid, error 5: Input/output error"}));
    // Looks at the whole directory and not just for f.mid, so a leftover under another name would
    // fail too.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no file, not even a part of one";
    EXPECT_EQ(events().size(), 400u) << "the sequence is unchanged";
}

// Here a file that cannot be created is reported as "can't write", where the MIDI export says
// "can't open".
TEST_F(FilesTest, AMessageListFileThatCannotBeWrittenIsAnError) {
    run("writevyr nodir/seq.txt");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't write nodir/seq.txt, error 2: No such file or directory"}));
    // A file that is made but whose lines cannot go out gives the reason of the write.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    record({"0 60 100 500 1 1"});
    h.take_console();
    run("writevyr /dev/full");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{
                  "scrivlet: error: can't write /dev/full, error 28: No space left on device"}));
}

TEST_F(FilesTest, ADeltaLongerThanTwentyEightBitsIsCarriedByEmptyTextEvents) {
    // 200,000,000 ms at two ticks a millisecond is 400,000,000 ticks: more than one delta holds.
    record({"200000000 60 100 10 1 1"});
    run("export f.mid 1 0");
    bytes b = get("f.mid");
    // An empty text event after 268,435,454 ticks, one less than the most four bytes can hold. The
    // piece is even because the reader halves each delta by itself: 134,217,727 ms and the
    // remaining 65,782,273 ms add up to 200,000,000. Two odd pieces would each lose half a
    // millisecond and the note would start 1 ms early.
    const bytes split = {0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0x01, 0x00};
    EXPECT_TRUE(std::search(b.begin(), b.end(), split.begin(), split.end()) != b.end());
    sequencer* back = make("back");
    send_to(back, "read f.mid 1");
    h.host().drain();
    EXPECT_EQ(events(back), (std::vector<values>{{200000000, 60, 100, 10, 1, 1, 0, 0}}));
}

// Three tracks are in use but 40 chunks are written. The note of track 0 goes into the first chunk
// and so reads back as track 1.
TEST_F(FilesTest, SplitTracksWritesEveryTrackTracksBelowOneInTheFirstChunk) {
    record({"0 60 100 500 1 0", "0 62 100 500 1 2", "0 64 100 500 1 40"});
    if (events()[2][EV_TRACK] != 40) GTEST_SKIP() << "recording clamps the track";
    run("export f.mid 0 1");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: there are 3 tracks",
                                        "scrivlet: highest track numbered 40",
                                        "scrivlet: 1 events of tracks below 1 written in track 1",
                                        "scrivlet: done with all tracks", "scrivlet: finished"}));
    EXPECT_EQ(get("f.mid")[11], 40) << "40 chunks, above the Track parameter's bound of 32";
    run("read f.mid");
    EXPECT_EQ(events(), (std::vector<values>{{0, 60, 100, 500, 1, 1, 0, 0},
                                             {0, 62, 100, 500, 1, 2, 0, 0},
                                             {0, 64, 100, 500, 1, 40, 0, 0}}));
}

TEST_F(FilesTest, AThousandTrackFileWrittenAndReadBackKeepsEveryNoteOnItsTrack) {
    const int tracks = 1000;
    // 1000 needs both bytes of the count, 03 E8, so the header is built here and not with
    // header().
    bytes file = chunk("MThd", {0, 1, uint8_t(tracks >> 8), uint8_t(tracks), 0, 96});
    for (int t = 1; t <= tracks; ++t)
        for (const uint8_t b : track(cat({note(uint32_t(t % 100), 30 + t % 60, 96), eot})))
            file.push_back(b);
    put("many.mid", file);
    run("read many.mid");
    const std::vector<values> read = events();
    ASSERT_EQ(read.size(), size_t(tracks));
    // Each round writes what the sequencer holds and reads it back into the same sequencer, so the
    // second command starts from the result of the first.
    for (const char* command : {"write back.mid", "export back.mid 0 1"}) {
        h.take_console();
        run(command);
        EXPECT_EQ(h.take_console()[1], "scrivlet: highest track numbered 1000") << command;
        run("read back.mid");
        EXPECT_EQ(events(), read) << command;
    }
}
