// The MIDI parse, fed bytes directly: times from the tempo map or time code, note pairing,
// quantities, and how a parse ends. No host and no sequencer.
#include "files/midi_parse.h"
#include "files/midi_timeline.h"
#include "smf_bytes.h"

#include <array>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using midi::parse_status;

// A note as the tests compare it: time, duration, pitch, channel, track.
using timed = std::array<int32_t, 5>;

// Keeps the order in which the parse returned the notes, so the comparisons in check() also fix
// that order. A note that was never ended shows a duration of -1.
std::vector<timed> notes_of(const midi::parse_result& r) {
    std::vector<timed> out;
    for (const midi::note& n : r.notes)
        out.push_back({n.time, n.duration, n.pitch, n.channel, n.track});
    return out;
}

// A header counting `chunks` chunks (whatever follows), format and division.
bytes header(int format, int chunks, uint16_t division) {
    // The division goes out high byte first. Format and chunk count fill only the low byte of
    // their two-byte fields, so this helper serves counts up to 255.
    return chunk("MThd", {0, uint8_t(format), 0, uint8_t(chunks), uint8_t(division >> 8),
                          uint8_t(division)});
}

// One file and the whole outcome expected of it. half_ms is handed to the parse as its second
// argument, and notes must list every note in the order the parse gives them, with times and
// durations in milliseconds and channels and tracks counted from 1.
struct Case {
    const char* what;
    bytes file;
    bool half_ms;
    parse_status status;
    std::vector<timed> notes;
};

// Uses EXPECT rather than ASSERT, so a wrong status still shows the notes and the remaining cases
// still run. The text in what tells which case failed.
void check(const Case& c) {
    const midi::parse_result r = midi::parse(c.file, c.half_ms);
    EXPECT_EQ(int(r.status), int(c.status)) << c.what;
    EXPECT_EQ(notes_of(r), c.notes) << c.what;
}

} // namespace

// Times are truncated from the exact position and a duration is the difference of two truncated
// times. At 631579 microseconds a quarter, tick 960 is 6315.79 ms and tick 1056 is 6947.37 ms, so
// the note starts at 6315 and lasts 6947 - 6315 = 632. Half-millisecond ticks differ: each delta
// is halved and truncated by itself, so deltas of 7 and 7 give 3 and 3, not 3 and 4.
TEST(MidiParse, TimesFollowTheWholeFilesTempoMapExactly) {
    const Case cases[] = {
        {"96 ticks at the starting 120 bpm",
         smf(0, 96, {track(cat({note(0, 60, 96), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}}},
        {"96 one-tick deltas are exactly 500 ms, one tick truncates to 5",
         smf(0, 96, {track([] {
                 // Pitch 60 starts at tick 0 and pitch 61 at tick 1, which is 5.2 ms and so
                 // truncates to 5. Nothing ends pitch 61, hence its duration of -1.
                 bytes b = {0x00, 0x90, 60, 100, 0x01, 0x90, 61, 100};
                 // Adds 95 control changes one tick apart, which brings the position from tick 1
                 // to tick 96. Truncating each delta to 5 ms and adding them up would give 480 ms
                 // instead of 500.
                 for (int k = 1; k < 96; ++k)
                     b.insert(b.end(), {0x01, 0xB0, 0x07, 0x40});
                 // The note-off has a delta of 0, so pitch 60 ends at tick 96 itself.
                 return cat({b, {0x00, 0x80, 60, 0}, eot});
             }())}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}, {5, -1, 61, 1, 1}}},
        // Whole beats per minute (94) and whole ticks per second (150) would give 6400 ms.
        {"631579 microseconds a quarter used exactly",
         smf(0, 96,
             {track(
                 cat({tempo(0, 631579), vlq(960), {0x90, 60, 100}, vlq(96), {0x80, 60, 0}, eot}))}),
         false,
         parse_status::whole,
         {{6315, 632, 60, 1, 1}}},
        {"a tempo change in the first chunk times the notes of the second",
         smf(1, 96,
             {track(cat({tempo(192, 1000000), eot})),
              track(cat({note(0, 60, 48), note(144, 62, 48), note(144, 64, 48), eot}))}),
         false,
         parse_status::whole,
         {{0, 250, 60, 1, 2}, {1000, 500, 62, 1, 2}, {3000, 500, 64, 1, 2}}},
        {"a tempo change in a later chunk times the notes before it in the file",
         smf(1, 96,
             {track(cat({note(0, 60, 96), note(96, 62, 96), eot})),
              track(cat({tempo(96, 1000000), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}, {1500, 1000, 62, 1, 1}}},
        {"a tempo of 0 and a tempo event of two bytes name no tempo",
         smf(0, 96,
             {track(cat({tempo(0, 0), {0, 0xFF, 0x51, 0x02, 0x01, 0x02}, note(0, 60, 96), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}}},
        {"E7 28 is 1000 ticks a second, tempo aside",
         smf(0, 0xE728, {track(cat({tempo(0, 1000000), note(0, 60, 2), eot}))}),
         false,
         parse_status::whole,
         {{0, 2, 60, 1, 1}}},
        {"29 frames a second is 29.97",
         smf(0, 0xE304, {track(cat({note(0, 60, 120), eot}))}),
         false,
         parse_status::whole,
         {{0, 1001, 60, 1, 1}}},
        {"0 ticks a frame counts as 1",
         smf(0, 0xE700, {track(cat({note(0, 60, 25), eot}))}),
         false,
         parse_status::whole,
         {{0, 1000, 60, 1, 1}}},
        {"half-millisecond ticks: every delta is delta / 2 ms, tempo aside",
         smf(0, 96, {track(cat({tempo(0, 1000000), note(7, 60, 7), eot}))}),
         true,
         parse_status::whole,
         {{3, 3, 60, 1, 1}}},
    };
    for (const Case& c : cases)
        check(c);
}

// Pairing goes by pitch and channel across the whole file, not by track. In the first case the
// messages lie at ticks 0, 96, 192 and 288, so the inner note on the second channel lasts 500 ms
// and the outer one 1500. In the later-chunk case the note starts at 500 ms and its note-off lies
// at 0, which gives a duration of 0 and not -500. The running status survives the end-of-track
// event between two chunks, and a chunk of another type does not use up the header's chunk count.
TEST(MidiParse, NoteOffsEndTheOldestHangingNoteOfTheirPitchAndChannel) {
    const Case cases[] = {
        {"two channels on one pitch each end their own note",
         smf(0, 96,
             {track(cat(
                 {on(0, 60, 100, 0), on(96, 60, 90, 1), off(96, 60, 1), off(96, 60, 0), eot}))}),
         false,
         parse_status::whole,
         {{0, 1500, 60, 1, 1}, {500, 500, 60, 2, 1}}},
        {"a note-on of velocity 0 ends the older of two overlapping notes",
         smf(0, 96, {track(cat({on(0, 62), on(96, 62), {96, 0x90, 62, 0}, eot}))}),
         false,
         parse_status::whole,
         {{0, 1000, 62, 1, 1}, {500, -1, 62, 1, 1}}},
        {"a note-off in a later chunk ends a note, before its start giving 0",
         smf(1, 96, {track(cat({on(0x60, 60), eot})), track(cat({off(0, 60), eot}))}),
         false,
         parse_status::whole,
         {{500, 0, 60, 1, 1}}},
        {"running status carries into the next chunk; chunks are tracks from 1",
         smf(1, 96,
             {track(cat({on(0, 60), {96, 60, 0}, eot})),
              track(cat({{0, 64, 100}, {96, 64, 0}, eot})), track(cat({note(0, 67, 96), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}, {0, 500, 64, 1, 2}, {0, 500, 67, 1, 3}}},
        {"chunks of other types take no track number",
         cat({header(1, 1, 96), chunk("XFIH", cat({note(0, 61, 96), eot})),
              track(cat({note(0, 62, 96), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 62, 1, 1}}},
        // The second chunk's length field lies: it still ends at its end-of-track event.
        {"a longer header is read past; a track chunk ends at its end of track",
         cat({chunk("MThd", {0, 0, 0, 2, 0, 96, 0xAA, 0xBB}),
              chunk("MTrk", cat({note(0, 60, 96), eot}), 3), track(cat({note(0, 61, 96), eot}))}),
         false,
         parse_status::whole,
         {{0, 500, 60, 1, 1}, {0, 500, 61, 1, 2}}},
    };
    for (const Case& c : cases)
        check(c);
}

// Seven bits come from each byte, so leading 0x80 bytes add nothing: 80 80 80 80 60 is 96 ticks,
// or 500 ms. In 90 80 80 80 00 the first byte carries 16, and 16 * 2^28 is 2^32, one more than 32
// bits hold.
TEST(MidiParse, QuantitiesOfAnyLengthAreReadUpToThirtyTwoBits) {
    const Case cases[] = {
        {"a five-byte delta",
         smf(0, 96,
             {track(
                 cat({{0x80, 0x80, 0x80, 0x80, 0x60, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, eot}))}),
         false,
         parse_status::whole,
         {{500, 500, 60, 1, 1}}},
        {"a delta of 2^32 ends the read, keeping the notes before it",
         smf(0, 96,
             {track(cat({note(0, 60, 96), {0x90, 0x80, 0x80, 0x80, 0x00, 0x90, 61, 100}, eot}))}),
         false,
         parse_status::delta_too_large,
         {{0, 500, 60, 1, 1}}},
    };
    for (const Case& c : cases)
        check(c);
}

// The status tells how the read stopped. Bytes that run out inside a delta or a channel message,
// or before the counted chunks are all there, give ends_early, but a system exclusive length that
// reaches past the end gives bad_track. A bad header or format gives no notes at all.
TEST(MidiParse, AParseThatStopsKeepsTheNotesReadBeforeIt) {
    const bytes good = note(0, 60, 96);
    // What good becomes at the starting tempo: 96 ticks from 0 are 500 ms.
    const timed kept = {0, 500, 60, 1, 1};
    // In the case of the late tempo, the delta of 0x0FFFFFFF ticks would be about 1,398,000,000 ms
    // at the starting tempo, which fits in 31 bits. At 1,000,000 microseconds a quarter it is
    // about 2,796,000,000 ms, which does not. The first note is still kept, timed by the later
    // tempo: 1000 ms rather than 500.
    const Case cases[] = {
        {"no end of track",
         smf(0, 96, {chunk("MTrk", good)}),
         false,
         parse_status::ends_early,
         {kept}},
        {"inside a delta",
         smf(0, 96, {chunk("MTrk", cat({good, {0x81}}))}),
         false,
         parse_status::ends_early,
         {kept}},
        {"inside a note's second data byte",
         smf(0, 96, {chunk("MTrk", cat({good, {0x00, 0x90, 0x40}}))}),
         false,
         parse_status::ends_early,
         {kept}},
        {"fewer chunks than the header counts",
         cat({header(1, 3, 96), track(cat({good, eot}))}),
         false,
         parse_status::ends_early,
         {kept}},
        {"a status byte inside system exclusive",
         smf(0, 96, {track(cat({good, {0x00, 0xF0, 0x03, 0x01, 0x90, 0xF7}, eot}))}),
         false,
         parse_status::bad_track,
         {kept}},
        {"system exclusive past the end",
         smf(0, 96, {track(cat({good, {0x00, 0xF0, 0x05, 0x01}}))}),
         false,
         parse_status::bad_track,
         {kept}},
        {"a meta length above 999999",
         smf(0, 96, {track(cat({good, {0x00, 0xFF, 0x01}, vlq(1000000), eot}))}),
         false,
         parse_status::bad_track,
         {kept}},
        {"a data byte before any status byte",
         smf(0, 96, {track(cat({{0x00, 0x3C, 0x64}, eot}))}),
         false,
         parse_status::bad_track,
         {}},
        // At 60 bpm, set in the second chunk, the first chunk's second note lies past 2^31 ms.
        {"a time past 2^31 - 1 ms under a tempo known only later",
         smf(1, 96,
             {track(cat({note(0, 60, 96), vlq(0x0FFFFFFF), {0x90, 61, 100}, eot})),
              track(cat({tempo(0, 1000000), eot}))}),
         false,
         parse_status::bad_track,
         {{0, 1000, 60, 1, 1}}},
        {"a header length of 5",
         chunk("MThd", {0, 0, 0, 1, 0}),
         false,
         parse_status::bad_header,
         {}},
        {"format 2", smf(2, 96, {track(cat({good, eot}))}), false, parse_status::bad_format, {}},
    };
    for (const Case& c : cases)
        check(c);
}

// The generator has a fixed seed, so a failing pair of numbers comes up again on the next run.
TEST(MidiTimeline, TheExactDivisionAgreesWithPlainDivision) {
    std::mt19937_64 random(7);
    for (uint64_t d : {1ull, 3ull, 96000ull, 1000ull * 65535, 30000ull * 255, (1ull << 40) + 1}) {
        const midi::exact_divider divider(d);
        for (int k = 0; k < 10000; ++k) {
            // Shifts of 2 to 61 spread the dividends over all sizes, from just below 2^62 down to
            // less than 8. Unshifted random numbers would almost never be small.
            const uint64_t n = random() >> (2 + k % 60);
            ASSERT_EQ(divider.divide(n), n / d) << n << " / " << d;
        }
        // The largest dividend the random numbers above can reach, 2^62 - 1.
        const uint64_t top = (uint64_t(1) << 62) - 1;
        EXPECT_EQ(divider.divide(top), top / d);
        // One below the largest multiple of d in range leaves the remainder d - 1, where a
        // quotient even slightly too high would round up to the next whole number. For d = 3, top
        // is itself a multiple, so the dividend is top - 1 with remainder 2.
        EXPECT_EQ(divider.divide(top - top % d - 1), (top - top % d - 1) / d);
    }
}
