// Adding events while memory runs out and stays out (every operator new from the n-th on
// fails, as under a limit on the address space): an event is added to both lists or to
// neither (undoing a half-made addition needs no memory), and a read says once what it did
// not keep.
#include <new>

#include "../../host/memory/fault_injection.h"
#include "files_fixture.h"

namespace {

using AddWithoutMemory = FilesTest;

// The shared list's hanging notes, pitch by pitch.
long hanging_records(sequencer* x) {
    long n = 0;
    for (long pitch = 0; pitch < 128; ++pitch) {
        void* notes = nullptr;
        if (hashtab_lookuplong(x->shared_list->hanging_notes, pitch, &notes) == VYR_ERR_NONE)
            n += linklist_getsize(static_cast<vyr_linklist*>(notes));
    }
    return n;
}

long hanging_events(const std::vector<values>& events) {
    long n = 0;
    for (const values& v : events)
        n += v[EV_DUR] == -1;
    return n;
}

// The lines saying memory ran out: those the console took, and those it had no memory for
// (written to standard error as their format).
std::vector<std::string> out_of_memory_lines(const std::vector<std::string>& console,
                                             const std::string& stderr_text) {
    std::vector<std::string> lines;
    for (const std::string& l : console)
        if (l.find("out of memory") != std::string::npos) lines.push_back(l);
    const std::string lost = "a console line was lost: ";
    for (size_t at = stderr_text.find(lost); at != std::string::npos;
         at = stderr_text.find(lost, at + 1))
        lines.push_back(
            stderr_text.substr(at + lost.size(), stderr_text.find('\n', at) - at - lost.size()));
    return lines;
}

TEST_F(AddWithoutMemory, AnEventGoesInBothListsOrInNeither) {
    // 256 events fill a leaf of each list exactly: the next one needs new nodes in both, so
    // that some n leaves one list without room after the other took the event. Until something
    // looks an identity up, the shared list's map keeps its pairs waiting, and finding a copy
    // by its identity to take it back would need memory.
    std::vector<std::string> lines;
    for (int k = 0; k < 256; ++k)
        lines.push_back("10 " + std::to_string(40 + k % 50) + " 90 5 1"); // every 10 ms
    struct added {
        const char* what;
        const char* line; // recorded after the others: time since the last one, values
    };
    const added cases[] = {
        {"after every event", "list 10 60 100 20 1"},
        {"among the events", "list -1555 61 100 20 2"},
        {"a note-on among them", "list -1555 62 100"},
    };
    for (const added& c : cases) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(c.what) + ": allocation " + std::to_string(n) +
                         " and every one after it fail");
            send("record");
            for (const std::string& l : lines)
                send("list " + l);
            ASSERT_EQ(events().size(), 256u);
            h.take_console();
            const std::vector<vyr_atom> line = vyr::parse_atoms(c.line);
            testing::internal::CaptureStderr();
            vyr::faults::reset();
            vyr::faults::fail_from(vyr::faults::call::operator_new, n);
            bool threw = false;
            try {
                vyr::send_message(&seq->ob, line);
            } catch (const std::bad_alloc&) {
                threw = true; // a later step than the addition (the note-on's waiting list)
            }
            const long failures = vyr::faults::failures();
            vyr::faults::reset();
            const std::vector<std::string> said =
                out_of_memory_lines(h.take_console(), testing::internal::GetCapturedStderr());
            const bool added_it = events().size() == 257;
            EXPECT_EQ(seq->adding, 0);
            EXPECT_EQ(seq->shared_list->busy, 0);
            EXPECT_EQ(shared(), events());
            EXPECT_EQ(hanging_records(seq), hanging_events(events()));
            expect_identities(seq);
            if (!added_it && !threw) {
                EXPECT_EQ(events().size(), 256u);
                ASSERT_EQ(said.size(), 1u);
                EXPECT_TRUE(said[0].ends_with("out of memory: event not added")) << said[0];
            }
            send("stop");
            // Still adding, and both lists alike.
            record({"5 61 80 40 1", "7 62 80"}); // the second never ends
            EXPECT_EQ(shared(), events());
            EXPECT_EQ(events().size(), 2u);
            EXPECT_EQ(hanging_records(seq), hanging_events(events()));
            h.take_console();
            if (failures == 0) break; // the addition needed fewer than n allocations
        }
    }
}

TEST_F(AddWithoutMemory, AReadLeavesBothListsAlikeAndSaysSoInOneLine) {
    // Two tracks whose notes interleave in time, some never ended, over several leaves of the
    // lists: whatever step of the read memory runs out in (putting them in time order, handing
    // them over, emptying a list that could not take them all, or adding them one by one),
    // both lists hold the same events and one line says what was not read.
    // (Under a real limit, where small blocks are still had, tests/cli/test_out_of_memory.sh
    // reads part of a large file one by one.)
    auto notes = [](int first_pitch, bool some_hang) {
        bytes body;
        for (int k = 0; k < 400; ++k) {
            if (some_hang && k % 40 == 0) {
                body = cat({body, on(0x10, 100 + k / 40)});
                continue;
            }
            const int pitch = first_pitch + k % 20;
            body = cat({body, on(0x10, pitch), off(0x10, pitch)});
        }
        return track(cat({body, eot}));
    };
    put("in.mid", smf(1, 96, {notes(40, true), notes(60, false)}));
    run("read in.mid");
    const std::vector<values> whole = events();
    ASSERT_EQ(whole.size(), 800u);
    h.take_console();
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " and every one after it fail");
        send("clear");
        h.take_console();
        const std::vector<vyr_atom> read = vyr::parse_atoms("read in.mid");
        testing::internal::CaptureStderr();
        vyr::faults::reset();
        vyr::faults::fail_from(vyr::faults::call::operator_new, n);
        vyr::send_message(&seq->ob, read);
        h.host().drain();
        const long failures = vyr::faults::failures();
        vyr::faults::reset();
        const std::vector<std::string> said =
            out_of_memory_lines(h.take_console(), testing::internal::GetCapturedStderr());
        const std::vector<values> now = events();
        EXPECT_EQ(seq->adding, 0);
        EXPECT_EQ(seq->shared_list->busy, 0);
        EXPECT_EQ(shared(), now);
        EXPECT_EQ(hanging_records(seq), hanging_events(now));
        expect_identities(seq);
        if (now != whole) {
            EXPECT_EQ(said.size(), 1u) << testing::PrintToString(said);
        }
        record({"5 61 80 40 1"});
        EXPECT_EQ(shared(), events());
        h.take_console();
        if (failures == 0) break; // the read needed fewer than n allocations
    }
}

} // namespace
