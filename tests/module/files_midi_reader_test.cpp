// The MIDI file reader, fed files built byte by byte.
#include "files_fixture.h"

#include "../../host/core/fault_injection.h"
#include "../../host/files/files_state.h"

namespace {

// Note messages with a delta of their own.
bytes on(uint32_t delta, int pitch, int vel = 100, int chan = 0) {
    return {uint8_t(delta), uint8_t(0x90 | chan), uint8_t(pitch), uint8_t(vel)};
}
bytes off(uint32_t delta, int pitch, int chan = 0) {
    return {uint8_t(delta), uint8_t(0x80 | chan), uint8_t(pitch), 0x40};
}
bytes tempo(uint32_t delta, uint32_t micros) {
    bytes out = vlq(delta);
    bytes t = {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)};
    out.insert(out.end(), t.begin(), t.end());
    return out;
}
bytes note(uint32_t delta_on, int pitch, uint32_t delta_off) {
    return cat(
        {vlq(delta_on), {0x90, uint8_t(pitch), 100}, vlq(delta_off), {0x80, uint8_t(pitch), 0}});
}

values ev(int32_t time, int32_t pitch, int32_t vel, int32_t dur, int32_t chan = 1,
          int32_t track = 1) {
    return {time, pitch, vel, dur, chan, track, 0, 0};
}

} // namespace

TEST_F(FilesTest, NinetySixTicksAtTheStartingTempoAreHalfASecond) {
    EXPECT_TRUE(read_midi(smf(0, 96, {track(cat({note(0, 60, 96), eot}))})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)}));
    EXPECT_EQ(shared(), events()) << "the shared list holds the completed note too";
}

TEST_F(FilesTest, TimesFollowTheTempoDivisionAndHalfMillisecondMode) {
    struct Case {
        const char* what;
        bytes file;
        std::string args;
        int32_t duration;
    } cases[] = {
        // 60000000 / 500001 = 119 bpm; 119 x 96 / 60 = 190 ticks a second; 96 ticks = 505 ms.
        {"tempo 500001", smf(0, 96, {track(cat({tempo(0, 500001), note(0, 60, 96), eot}))}), "",
         505},
        {"E7 28 division: 2000 ticks a second", smf(0, 0xE728, {track(cat({note(0, 60, 2), eot}))}),
         "", 1},
        {"half-millisecond ticks", smf(0, 96, {track(cat({note(0, 60, 7), eot}))}), "1", 3},
        // 1 tick per quarter and 3 beats a minute would be 0 ticks a second: counted as 1.
        {"no ticks per second", smf(0, 1, {track(cat({tempo(0, 0xFFFFFF), note(0, 60, 1), eot}))}),
         "", 1000},
        {"a tempo event of two bytes is read past",
         smf(0, 96, {track(cat({{0, 0xFF, 0x51, 0x02, 0x01, 0x02}, note(0, 60, 96), eot}))}), "",
         500},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(read_midi(c.file, c.args).empty()) << c.what;
        ASSERT_EQ(events().size(), 1u) << c.what;
        EXPECT_EQ(events()[0][P_DUR], c.duration) << c.what;
    }
}

TEST_F(FilesTest, NinetySixOneTickDeltasAddUpToExactlyHalfASecond) {
    bytes body = {0x00, 0x90, 60, 100};
    for (int k = 0; k < 96; ++k)
        body.insert(body.end(), {0x01, 0xB0, 0x07, 0x40});
    body.insert(body.end(), {0x00, 0x80, 60, 0});
    body.insert(body.end(), eot.begin(), eot.end());
    EXPECT_TRUE(read_midi(smf(0, 96, {track(body)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)}));
}

TEST_F(FilesTest, TheCarryStaysExactAcrossATempoChange) {
    // 48 one-tick deltas at 192 ticks a second (250 ms), a tempo of 60 bpm (96 ticks a
    // second), then 96 one-tick deltas (1000 ms): the note lasts exactly 1250 ms.
    bytes body = {0x00, 0x90, 60, 100};
    for (int k = 0; k < 48; ++k)
        body.insert(body.end(), {0x01, 0xB0, 0x07, 0x40});
    bytes t = tempo(0, 1000000);
    body.insert(body.end(), t.begin(), t.end());
    for (int k = 0; k < 96; ++k)
        body.insert(body.end(), {0x01, 0xB0, 0x07, 0x40});
    body.insert(body.end(), {0x00, 0x80, 60, 0});
    body.insert(body.end(), eot.begin(), eot.end());
    EXPECT_TRUE(read_midi(smf(0, 96, {track(body)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 1250)}));
}

TEST_F(FilesTest, NoteOffsEndTheOldestHangingNoteOfTheirPitch) {
    // Velocity-0 note-on as note-off; two overlapping notes of one pitch; another channel.
    bytes body =
        cat({on(0, 60), on(96, 60), {96, 0x90, 60, 0}, off(96, 60, 3), on(0, 62, 80, 2), eot});
    EXPECT_TRUE(read_midi(smf(0, 96, {track(body)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 1000), ev(500, 60, 100, 1000),
                                             ev(1500, 62, 80, -1, 3)}))
        << "a note that never ends stays hanging";
}

TEST_F(FilesTest, ChunksAreTracksTimedFromZeroWithTheLastTempoAndRunningStatus) {
    bytes first = cat({on(0, 60), {96, 60, 0}, tempo(0, 1000000), eot});
    // The running status of the first chunk (0x90) carries over into the second.
    bytes second = cat({{0, 64, 100}, {96, 64, 0}, eot});
    bytes third = cat({{0x00, 0x90, 67, 90}, {0x60, 0x80, 67, 0}, eot});
    EXPECT_TRUE(read_midi(smf(1, 96, {track(first), track(second), track(third)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500), ev(0, 64, 100, 1000, 1, 2),
                                             ev(0, 67, 90, 1000, 1, 3)}));
}

TEST_F(FilesTest, ANoteOffBeforeItsNoteStartsGivesDurationZero) {
    bytes first = cat({on(0x60, 60), eot});
    bytes second = cat({off(0, 60), eot});
    EXPECT_TRUE(read_midi(smf(1, 96, {track(first), track(second)})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(500, 60, 100, 0)}));
}

TEST_F(FilesTest, ChunksOfOtherTypesAreSkippedAndTakeNoTrackNumber) {
    bytes vendor = chunk("XFIH", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_TRUE(read_midi(smf(1, 96, {vendor, track(cat({note(0, 62, 96), eot}))})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 62, 100, 500, 1, 1)}));
}

TEST_F(FilesTest, ALongerHeaderIsReadPastAndTrackChunksEndAtTheirEndOfTrack) {
    bytes header = chunk("MThd", {0, 0, 0, 1, 0, 96, 0xAA, 0xBB});
    // The track's length field lies: the chunk still ends at its end-of-track event.
    bytes t = chunk("MTrk", cat({note(0, 60, 96), eot}), 3);
    EXPECT_TRUE(read_midi(cat({header, t, track(cat({note(0, 61, 96), eot}))})).empty());
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500), ev(0, 61, 100, 500, 1, 2)}));
}

TEST_F(FilesTest, AFileEndingEarlyKeepsTheNotesReadAndSaysNothing) {
    struct Case {
        const char* what;
        bytes body;
    } cases[] = {
        {"no end of track", cat({note(0, 60, 96)})},
        {"inside a delta", cat({note(0, 60, 96), {0x81}})},
        {"inside a note's second data byte", cat({note(0, 60, 96), {0x00, 0x90, 0x40}})},
        {"at a first data byte", cat({note(0, 60, 96), {0x00, 0x90}})},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(read_midi(smf(0, 96, {chunk("MTrk", c.body)})).empty()) << c.what;
        EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)})) << c.what;
        EXPECT_EQ(seq->loading, 0);
        EXPECT_EQ(seq->mode, transport_mode::idle);
    }
}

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
    put("in.mid", chunk("MThx", {0, 0, 0, 1, 0, 96}));
    std::string why;
    ASSERT_TRUE(vyr::files::queue_dialog_answer("in.mid Midi", why));
    h.take_console();
    run("read");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: in.mid: bad midi file"}));
    EXPECT_EQ(events(), (std::vector<values>{ev(0, 50, 60, 100)}));
}

TEST_F(FilesTest, ACorruptTrackIsABadFileKeepingTheNotesReadSoFar) {
    bytes good = note(0, 60, 96);
    struct Case {
        const char* what;
        bytes rest;
    } cases[] = {
        {"a status byte inside system exclusive", {0x00, 0xF0, 0x03, 0x01, 0x90, 0xF7}},
        {"system exclusive past the end", {0x00, 0xF0, 0x05, 0x01}},
        {"a meta length above 999999", cat({{0x00, 0xFF, 0x01}, vlq(1000000)})},
        {"the end inside a meta length", {0x00, 0xFF, 0x01, 0x81}},
        {"a delta of five bytes", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}},
        {"a time past 2^31 ms",
         cat({vlq(0x0FFFFFFF), {0xB0, 7, 64}, vlq(0x0FFFFFFF), {0xB0, 7, 64}})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = read_midi(smf(0, 96, {track(cat({good, c.rest, eot}))}));
        EXPECT_EQ(lines, (std::vector<std::string>{"scrivlet: error: in.mid: bad midi file"}))
            << c.what;
        EXPECT_EQ(events(), (std::vector<values>{ev(0, 60, 100, 500)})) << c.what;
    }
    // A data byte where the first status byte should be has no meaning.
    EXPECT_EQ(read_midi(smf(0, 96, {track(cat({{0x00, 0x3C, 0x64}, eot}))})),
              (std::vector<std::string>{"scrivlet: error: in.mid: bad midi file"}));
    EXPECT_TRUE(events().empty());
}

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
    for (int k = 0; k < 300; ++k)
        body = cat({body, note(16, 40 + k % 40, 16)});
    body = cat({body, eot});
    put("in.mid", smf(0, 96, {track(body)}));
    h.take_console();
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::sysfile_read, 2); // the second 1024 bytes
    run("read in.mid");
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: can't read in.mid, error 5"}));
    EXPECT_GT(events().size(), 0u) << "the notes read before it stay";
    EXPECT_LT(events().size(), 300u);
    EXPECT_EQ(seq->loading, 0);
}
