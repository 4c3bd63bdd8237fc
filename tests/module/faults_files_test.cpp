// Every host call and every C++ allocation (of the module and the host runtime) of a file
// write or read made to fail in turn: a failed write says so, keeps the file that was there
// and leaves the sequence as it was; a failed read leaves a consistent sequence (its old
// events, or what was read with an error saying so); nothing leaks, nothing aborts and no
// temporary file is left.
#include "files_fixture.h"

#include "../../host/memory/fault_injection.h"

#include <algorithm>
#include <set>
#include <span>

namespace {

using vyr::faults::call;
using vyr::faults::call_name;
using vyr::faults::every_call;

bool has_error(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("error:") != std::string::npos) return true;
    return false;
}

// An error naming the lack of memory: "out of memory: ...", or a host call's error code said
// in words ("can't open NAME, error 12: Cannot allocate memory").
bool says_out_of_memory(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("error:") != std::string::npos &&
            (l.find("out of memory") != std::string::npos ||
             l.find("Cannot allocate memory") != std::string::npos))
            return true;
    return false;
}

// True when every event of `part` is one of `whole` (as many times at most), in time order; an
// event of `part` still hanging may be one that ends in `whole` (its end was not read).
bool is_part_of(const std::vector<values>& part, const std::vector<values>& whole) {
    std::multiset<values> left(whole.begin(), whole.end());
    for (const values& v : part) {
        auto found = left.find(v);
        if (found == left.end() && v[EV_DUR] == -1)
            found = std::find_if(left.begin(), left.end(), [&](const values& w) {
                values ended = v;
                ended[EV_DUR] = w[EV_DUR];
                return w == ended;
            });
        if (found == left.end()) return false;
        left.erase(found);
    }
    return std::is_sorted(part.begin(), part.end(),
                          [](const values& a, const values& b) { return a[0] < b[0]; });
}

class FaultWalk : public FilesTest {
  protected:
    void TearDown() override {
        vyr::faults::reset();
        FilesTest::TearDown();
    }

    const std::vector<std::string> events_text = {"0 60 100 250 1 1 7 8", "500 64 90 250 2 1 0 0",
                                                  "250 67 80 -1 1 2 0 0"};

    // A sequencer of its own, with three events, freed by the caller.
    sequencer* fresh() {
        sequencer* s = make(unique_name());
        send_to(s, "record");
        for (const std::string& l : events_text)
            send_to(s, "list " + l);
        send_to(s, "stop");
        h.take_console();
        return s;
    }

    // Runs `message` on s with `arm` called once the message is parsed: what is counted and
    // failed is the operation's own, not the test's.
    template <class Arm> void run_on(sequencer* s, const std::string& message, Arm arm) {
        std::vector<vyr_atom> atoms = vyr::parse_atoms(message);
        arm();
        vyr::send_message(&s->ob, atoms);
        h.host().drain();
    }
    void run_on(sequencer* s, const std::string& message) {
        run_on(s, message, [] {});
    }

    // The shared list's hanging notes: per pitch, oldest first.
    static std::vector<std::vector<values>> hanging(sequencer* x) {
        std::vector<std::vector<values>> all(128);
        for (long pitch = 0; pitch < 128; ++pitch) {
            void* notes = nullptr;
            if (hashtab_lookuplong(x->shared_list->hanging_notes, pitch, &notes) != VYR_ERR_NONE)
                continue;
            for (long i = 0;; ++i) {
                auto* r = static_cast<list_event*>(
                    linklist_getindex(static_cast<vyr_linklist*>(notes), i));
                if (!r) break;
                values v;
                for (int k = 0; k < EV_COUNT; ++k)
                    v[k] = static_cast<int32_t>(r->v[k]);
                all[size_t(pitch)].push_back(v);
            }
        }
        return all;
    }

    // The sequencer still plays, dumps and records, its two lists alike.
    void expect_working(sequencer* x) {
        const size_t held = events(x).size();
        send_to(x, "start");
        for (int k = 0; k < 3; ++k)
            send_to(x, "next");
        send_to(x, "dump");
        const std::vector<std::string> dumped = h.take_console();
        EXPECT_GE(dumped.size(), held) << "a dump line per event";
        send_to(x, "record");
        send_to(x, "list 5 61 80 40 1");
        send_to(x, "stop");
        h.take_console();
        // Recording starts a new sequence.
        EXPECT_EQ(events(x), shared(x));
        EXPECT_EQ(events(x).size(), 1u);
    }

    // The files in the folder other than those named.
    std::set<std::string> files() {
        std::set<std::string> out;
        for (const auto& f : std::filesystem::directory_iterator(dir))
            out.insert(f.path().filename().string());
        return out;
    }

    // Runs `message` on a fresh sequencer with no fault, then again with each call of each
    // kind failing in turn. `check` sees the sequencer, the console lines and what the run
    // without faults gave (its events and file bytes, by name `file`).
    template <class Check>
    void walk(const std::string& message, const std::string& file, Check check,
              std::span<const call> kinds = every_call) {
        vyr::faults::reset();
        put_text(file, "what was there before");
        long held = vyr::faults::bytes_in_use();
        sequencer* s = fresh();
        std::vector<values> old_events = events(s);
        const auto old_hanging = hanging(s);
        run_on(s, message, [] { vyr::faults::reset(); });
        long counts[vyr::faults::call_kinds];
        for (call c : every_call)
            counts[int(c)] = vyr::faults::calls(c);
        const std::vector<values> good_events = events(s);
        const auto good_hanging = hanging(s);
        const bytes good_file = get(file);
        std::vector<std::string> good_console = h.take_console();
        ASSERT_FALSE(has_error(good_console)) << good_console[0];
        object_free(s);
        ASSERT_EQ(vyr::faults::bytes_in_use(), held);
        long walked = 0;
        for (call c : kinds) {
            for (long n = 1; n <= counts[int(c)]; ++n) {
                SCOPED_TRACE(std::string(call_name(c)) + " call " + std::to_string(n) + " of " +
                             std::to_string(counts[int(c)]) + " fails");
                put_text(file, "what was there before");
                std::set<std::string> before = files();
                sequencer* x = fresh();
                run_on(x, message, [&] {
                    vyr::faults::reset();
                    vyr::faults::fail_nth(c, n);
                });
                bool failed = vyr::faults::failures() == 1;
                vyr::faults::reset();
                std::vector<std::string> console = h.take_console();
                // Never a half-written file beside the one asked for.
                EXPECT_EQ(files(), before);
                // The shared list mirrors the sequencer, in time order; nothing is left loading.
                EXPECT_EQ(events(x), shared(x));
                EXPECT_EQ(x->loading, 0);
                EXPECT_EQ(x->mode, transport_mode::idle);
                expect_identities(x);
                const std::vector<values> now = events(x);
                if (now == good_events) {
                    EXPECT_EQ(hanging(x), good_hanging);
                } else if (now == old_events) {
                    EXPECT_EQ(hanging(x), old_hanging);
                }
                check(failed, console, old_events, good_events, now, good_file, get(file));
                if ((c == call::sysmem_newptr || c == call::operator_new) && now != good_events) {
                    EXPECT_TRUE(says_out_of_memory(console))
                        << "events changed without a reason: " << testing::PrintToString(console)
                        << " " << now.size() << " of " << good_events.size() << " events";
                }
                expect_working(x);
                object_free(x);
                EXPECT_EQ(vyr::faults::bytes_in_use(), held);
                ++walked;
            }
        }
        EXPECT_GT(walked, 0);
    }

    // What a write must give under any one failing call: the complete file and no error, or
    // the file that was there before and an error; the sequence itself untouched.
    static void write_outcome(bool, const std::vector<std::string>& console,
                              const std::vector<values>& old_events, const std::vector<values>&,
                              const std::vector<values>& now, const bytes& good_file,
                              const bytes& file) {
        EXPECT_EQ(now, old_events);
        const std::string previous = "what was there before";
        // A message-list file names its sequencer, and each run has a sequencer of its own.
        auto body = [](const bytes& b) {
            const std::string text(b.begin(), b.end());
            return text.starts_with("#N") ? text.substr(text.find('\n')) : text;
        };
        if (body(file) == body(good_file)) {
            EXPECT_FALSE(has_error(console));
        } else {
            EXPECT_EQ(std::string(file.begin(), file.end()), previous);
            EXPECT_TRUE(has_error(console)) << "a failed write said nothing";
        }
    }

    // What a read must give: what the read without faults gave (a failed allocation was made
    // up for another way), or, with an error, the events that were there or a part of the
    // file's events in time order.
    static void read_outcome(bool, const std::vector<std::string>& console,
                             const std::vector<values>& old_events,
                             const std::vector<values>& good_events, const std::vector<values>& now,
                             const bytes&, const bytes&) {
        if (now == good_events) return;
        EXPECT_TRUE(has_error(console)) << "a read that lost events said nothing";
        EXPECT_TRUE(now == old_events || is_part_of(now, good_events))
            << "neither the old sequence nor a part of the file's";
    }
};

bytes two_notes_file() {
    return smf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x91,
                              0x40, 0x50, 0x30, 0x81, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00})});
}

} // namespace

TEST_F(FaultWalk, AFailedMidiWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("export out.mid 0 1", "out.mid", write_outcome);
    walk("write out.mid", "out.mid", write_outcome);
}

TEST_F(FaultWalk, AFailedFormat0MidiWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("export out.mid 1 0", "out.mid", write_outcome);
}

TEST_F(FaultWalk, AFailedMessageListWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("writevyr out.txt", "out.txt", write_outcome);
}

TEST_F(FaultWalk, AFailedMidiReadLeavesAConsistentSequence) {
    // Two tracks whose notes interleave in time, more of them than a leaf of the lists holds,
    // some never ended, in more bytes than the reader's buffer takes at once.
    auto notes = [](int first_pitch, int pitches, bool some_hang) {
        bytes body;
        for (int k = 0; k < 150; ++k) {
            if (some_hang && k % 25 == 0) {
                // Each on a pitch of its own: which hangs first does not depend on the order.
                body = cat({body, on(0x10, 100 + k / 25)});
                continue;
            }
            const int pitch = first_pitch + k % pitches;
            body = cat({body, on(0x10, pitch), off(0x10, pitch)});
        }
        return track(cat({body, eot}));
    };
    put("in.mid", smf(1, 96, {notes(40, 40, true), notes(60, 20, false)}));
    walk("read in.mid", "unused.txt", read_outcome);
    put("in.mid", two_notes_file());
    walk("read in.mid", "unused.txt", read_outcome);
}

TEST_F(FaultWalk, AFailedMessageListReadLeavesAConsistentSequence) {
    sequencer* source = fresh();
    run_on(source, "writevyr in.txt");
    object_free(source);
    h.take_console();
    walk("read in.txt", "unused.txt", read_outcome);
    // More events than a leaf of the lists holds, some hanging.
    source = make(unique_name());
    send_to(source, "record");
    for (int k = 0; k < 300; ++k)
        send_to(source,
                "list 10 " + std::to_string(40 + k % 30) + (k % 20 ? " 90 50 1" : " 90 -1 1"));
    send_to(source, "stop");
    run_on(source, "writevyr in.txt");
    object_free(source);
    h.take_console();
    walk("read in.txt", "unused.txt", read_outcome);
}
