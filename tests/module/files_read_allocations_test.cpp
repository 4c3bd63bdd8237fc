// Reading a large file asks the host for memory a bounded number of times per note: the two
// records of each note (the sequencer's and the shared list's), and nothing per note that
// the containers or the hanging-note bookkeeping could make and drop again. Clearing gives
// every byte back.
#include "files_fixture.h"

#include "../../host/memory/fault_injection.h"

namespace {

// A format 1 file of 16 tracks holding `notes` notes in all; the notes of a track overlap
// (each lasts 30 ticks, a new one starts every 10), so several hang at once.
bytes sixteen_tracks(long notes) {
    bytes out = chunk("MThd", {0, 1, 0, 16, 0, 96});
    for (int t = 0; t < 16; ++t) {
        bytes body;
        const long count = notes / 16;
        // Note-on k at tick 10k and its note-off at 10k + 30, just before note-on k + 3.
        for (long k = 0; k < count + 3; ++k) {
            uint8_t delta = k ? 10 : 0;
            if (k >= 3) {
                body.insert(body.end(), {delta, uint8_t(0x80 | t), uint8_t(40 + (k - 3) % 48), 0});
                delta = 0;
            }
            if (k < count)
                body.insert(body.end(), {delta, uint8_t(0x90 | t), uint8_t(40 + k % 48), 100});
        }
        body.insert(body.end(), eot.begin(), eot.end());
        bytes c = track(body);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

} // namespace

TEST_F(FilesTest, ReadingTwoHundredThousandNotesTakesAFewHostAllocationsPerNote) {
    const long notes = 200000;
    put("big.mid", sixteen_tracks(notes));
    const long held_before = vyr::faults::bytes_in_use();
    vyr::faults::reset();
    run("read big.mid");
    const long allocations = vyr::faults::calls(vyr::faults::call::sysmem_newptr);
    EXPECT_TRUE(h.take_console().empty());
    ASSERT_EQ(events().size(), size_t(notes));
    EXPECT_EQ(events().front()[3], 156); // 30 ticks at 96 a quarter, 120 a minute
    // Two records per note, and a little for the tables around them.
    EXPECT_LE(allocations, 2 * notes + 1000);
    RecordProperty("allocations_per_note", std::to_string(double(allocations) / notes));
    run("clear");
    EXPECT_EQ(vyr::faults::bytes_in_use(), held_before);
}
