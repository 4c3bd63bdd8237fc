// A file read while nobody else hears the shared list is gathered and handed over at the end;
// with another listener it is added note by note. Both must leave the same sequence.
#include "files_fixture.h"

#include "../../host/core/fault_injection.h"

#include <algorithm>
#include <random>

namespace {

// Tracks of random notes over a few pitches, so that notes of one pitch overlap, end in later
// tracks, start at equal times in several tracks, end before they start, or never end.
bytes tangled_file(unsigned seed, int tracks) {
    std::mt19937 random(seed);
    std::vector<bytes> chunks;
    for (int t = 0; t < tracks; ++t) {
        bytes body;
        const int messages = 20 + int(random() % 40);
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

class GatheredReadTest : public FilesTest {
  protected:
    // Everything a later step could tell apart: both lists in order, which list record names
    // which event, the cursor, and the order in which hanging notes would now be ended.
    struct outcome {
        std::vector<values> events, shared;
        std::vector<long> identities, hanging;
        long cursor = -2;
        int32_t record_time = 0;
        bool operator==(const outcome&) const = default;
    };

    template <typename F> F method(const char* name) {
        vyr_method m = object_method_direct_getmethod(seq->shared_list, gensym(name));
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
    }

    outcome read_and_observe(const bytes& file) {
        EXPECT_TRUE(read_midi(file).empty());
        outcome o;
        o.events = events();
        o.shared = shared();
        auto getid = method<event_list_getid_fn>("getid");
        for (long i = 0; i < long(o.shared.size()); ++i) {
            auto* r =
                static_cast<list_event*>(linklist_getindex(seq->shared_list->ordered_events, i));
            o.identities.push_back(linklist_objptr2index(seq->events, getid(seq->shared_list, r)));
        }
        o.cursor = seq->cursor ? linklist_objptr2index(seq->events, seq->cursor) : -1;
        o.record_time = seq->record_time;
        auto gethangingnote = method<event_list_gethangingnote_fn>("gethangingnote");
        for (long pitch = 60; pitch < 64; ++pitch) {
            void* slot = nullptr;
            while (gethangingnote(seq->shared_list, pitch, &slot) == 0)
                o.hanging.push_back(linklist_objptr2index(seq->events, slot));
            o.hanging.push_back(-1);
        }
        return o;
    }
};

TEST_F(GatheredReadTest, GivesWhatAddingNoteByNoteGives) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const bytes file = tangled_file(seed, 1 + int(seed % 5));
        const outcome gathered = read_and_observe(file);
        ASSERT_FALSE(gathered.events.empty());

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
}

TEST_F(GatheredReadTest, WithoutMemoryForEveryEventItKeepsAConsistentPartAndSaysSo) {
    const bytes file = tangled_file(7, 4);
    const size_t notes = read_and_observe(file).events.size();
    ASSERT_GT(notes, 20u);
    // The k-th block fails: among the events (k <= notes) or among the list's records.
    for (size_t k : {size_t(1), size_t(5), notes, notes + 1, notes + 7}) {
        put("in.mid", file);
        h.take_console();
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::sysmem_newptr, long(k));
        run("read in.mid");
        vyr::faults::reset();
        const std::vector<std::string> console = h.take_console();
        ASSERT_EQ(console.size(), 1u) << "k " << k;
        EXPECT_NE(console[0].find("out of memory"), std::string::npos) << console[0];
        const std::vector<values> kept = events();
        EXPECT_EQ(kept, shared()) << "k " << k;
        EXPECT_LT(kept.size(), notes) << "k " << k;
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                                   [](const values& a, const values& b) { return a[0] < b[0]; }));
        if (seq->cursor) {
            EXPECT_GE(linklist_objptr2index(seq->events, seq->cursor), 0);
        }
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
