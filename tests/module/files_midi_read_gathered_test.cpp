// A file read while nobody else hears the shared list is gathered and handed over at the end;
// with another listener it is added note by note. Both must leave the same sequence.
#include "gathered_fixture.h"

#include "../../host/memory/fault_injection.h"

#include <algorithm>
#include <random>

namespace {

// Tracks of random notes over a few pitches, so that notes of one pitch overlap, end in later
// tracks, start at equal times in several tracks, end before they start, or never end.
bytes tangled_file(unsigned seed, int tracks, int least_messages = 20) {
    std::mt19937 random(seed);
    std::vector<bytes> chunks;
    for (int t = 0; t < tracks; ++t) {
        bytes body;
        const int messages = least_messages + int(random() % 40);
        for (int m = 0; m < messages; ++m) {
            const uint32_t delta = random() % 3 == 0 ? 0 : uint32_t(random() % 200);
            const auto pitch = uint8_t(60 + random() % 4);
            const auto chan = uint8_t(random() % 3);
            bytes d = vlq(delta);
            body.insert(body.end(), d.begin(), d.end());
            switch (random() % 4) {
            case 0:
            case 1:
                body.insert(body.end(), {uint8_t(0x90 | chan), pitch, 90});
                break;
            case 2:
                body.insert(body.end(), {uint8_t(0x80 | chan), pitch, 0});
                break;
            default:
                body.insert(body.end(), {uint8_t(0x90 | chan), pitch, 0});
                break;
            }
        }
        if (t == 0) body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x1F});
        body.insert(body.end(), eot.begin(), eot.end());
        chunks.push_back(track(body));
    }
    bytes out = chunk("MThd", {0, 1, 0, uint8_t(tracks), 0, 96});
    for (const bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

} // namespace

class GatheredReadTest : public GatheredTest {
  protected:
    outcome read_and_observe(const bytes& file) {
        const std::vector<std::string> console = read_midi(file);
        outcome o = observe(seq);
        o.console = console;
        return o;
    }
};

TEST_F(GatheredReadTest, GivesWhatAddingNoteByNoteGives) {
    // Seeds past 12: files long enough to be handed over in several batches, in one track (in
    // time order) and in three.
    for (unsigned seed = 1; seed <= 14; ++seed) {
        const bytes file = tangled_file(
            seed, seed <= 12 ? 1 + int(seed % 5) : 1 + 2 * int(seed % 2), seed <= 12 ? 20 : 30000);
        const outcome gathered = read_and_observe(file);
        ASSERT_FALSE(gathered.events.empty());
        EXPECT_TRUE(gathered.console.empty()) << "seed " << seed;

        // Another listener of the shared list makes the reader add note by note.
        vyr_linklist* listener = linklist_new();
        object_attach_byptr_register(listener, seq->shared_list, gensym("test"));
        const outcome one_by_one = read_and_observe(file);
        object_detach_byptr(listener, seq->shared_list);
        object_free(listener);

        EXPECT_EQ(gathered, one_by_one) << "seed " << seed;
        EXPECT_EQ(gathered.events, gathered.shared) << "seed " << seed;
    }
}

TEST_F(GatheredReadTest, AFileThatEndsInsideATrackKeepsItsNotesInTimeOrder) {
    bytes file = tangled_file(99, 3);
    file.resize(file.size() - 30);
    const outcome gathered = read_and_observe(file);
    vyr_linklist* listener = linklist_new();
    object_attach_byptr_register(listener, seq->shared_list, gensym("test"));
    const outcome one_by_one = read_and_observe(file);
    object_detach_byptr(listener, seq->shared_list);
    object_free(listener);
    EXPECT_EQ(gathered, one_by_one);
    ASSERT_EQ(gathered.console.size(), 1u);
    EXPECT_EQ(gathered.console[0].rfind("scrivlet: error: in.mid: file ends early: ", 0), 0u);
}

TEST_F(GatheredReadTest, WithoutMemoryForEveryEventAtOnceItAddsThemNoteByNote) {
    const bytes file = tangled_file(7, 4);
    const outcome whole = read_and_observe(file);
    const size_t notes = whole.events.size();
    ASSERT_GT(notes, 20u);
    // The k-th block fails: among the events (k <= notes) or among the list's records. Either
    // way the notes go in one by one instead, and give what adding them so always gives: the
    // same events, identities, cursor and hanging notes.
    for (size_t k : {size_t(1), size_t(5), notes, notes + 1, notes + 7}) {
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::sysmem_newptr, long(k));
        const outcome o = read_and_observe(file);
        EXPECT_EQ(vyr::faults::failures(), 1) << "k " << k;
        vyr::faults::reset();
        EXPECT_EQ(o, whole) << "k " << k;
    }
}

TEST_F(GatheredReadTest, ALongFileMergedInPartsKeepsTimeOrderAndFileOrderWithinATime) {
    // Enough notes for the merge to be split; tracks whose notes often share times.
    constexpr int tracks = 6, per_track = 50000;
    std::vector<bytes> chunks;
    std::vector<values> expected;
    std::mt19937 random(3);
    for (int t = 0; t < tracks; ++t) {
        bytes body;
        int32_t ticks = 0;
        for (int k = 0; k < per_track; ++k) {
            const uint32_t delta = uint32_t(random() % 4) * 48; // 0, 250, 500 or 750 ms
            ticks += int32_t(delta);
            const auto pitch = uint8_t(30 + t * 10 + k % 10);
            bytes d = vlq(delta);
            body.insert(body.end(), d.begin(), d.end());
            body.insert(body.end(), {0x90, pitch, 100, 0x00, 0x80, pitch, 0});
            expected.push_back({ticks * 500 / 96, pitch, 100, 0, 1, t + 1, 0, 0});
        }
        body.insert(body.end(), eot.begin(), eot.end());
        chunks.push_back(track(body));
    }
    bytes file = chunk("MThd", {0, 1, 0, uint8_t(tracks), 0, 96});
    for (const bytes& c : chunks)
        file.insert(file.end(), c.begin(), c.end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const values& a, const values& b) { return a[0] < b[0]; });
    EXPECT_TRUE(read_midi(file).empty());
    EXPECT_TRUE(events() == expected);
    EXPECT_TRUE(shared() == expected);
}
