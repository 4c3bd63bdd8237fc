// Every host call of a file write or read made to fail in turn: a failed write says so, keeps
// the file that was there and leaves the sequence as it was; a failed read leaves a
// consistent sequence (its old events, or what was read with an error saying so); nothing
// leaks and nothing crashes.
#include "files_fixture.h"

#include "../../host/core/fault_injection.h"

#include <set>

namespace {

using vyr::faults::call;

constexpr call every_call[] = {call::sysmem_newptr, call::sysfile_write, call::sysfile_read,
                               call::path_createsysfile, call::path_opensysfile};

const char* call_name(call c) {
    switch (c) {
    case call::sysmem_newptr:
        return "sysmem_newptr";
    case call::sysfile_write:
        return "sysfile_write";
    case call::sysfile_read:
        return "sysfile_read";
    case call::path_createsysfile:
        return "path_createsysfile";
    case call::path_opensysfile:
        return "path_opensysfile";
    }
    return "?";
}

bool has_error(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("error:") != std::string::npos) return true;
    return false;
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

    void run_on(sequencer* s, const std::string& message) {
        send_to(s, message);
        h.host().drain();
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
    void walk(const std::string& message, const std::string& file, Check check) {
        vyr::faults::reset();
        put_text(file, "what was there before");
        long held = vyr::faults::bytes_in_use();
        sequencer* s = fresh();
        std::vector<values> old_events = events(s);
        vyr::faults::reset();
        run_on(s, message);
        long counts[5];
        for (call c : every_call)
            counts[int(c)] = vyr::faults::calls(c);
        const std::vector<values> good_events = events(s);
        const bytes good_file = get(file);
        std::vector<std::string> good_console = h.take_console();
        ASSERT_FALSE(has_error(good_console)) << good_console[0];
        object_free(s);
        ASSERT_EQ(vyr::faults::bytes_in_use(), held);
        long walked = 0;
        for (call c : every_call) {
            for (long n = 1; n <= counts[int(c)]; ++n) {
                SCOPED_TRACE(std::string(call_name(c)) + " call " + std::to_string(n) + " of " +
                             std::to_string(counts[int(c)]) + " fails");
                put_text(file, "what was there before");
                std::set<std::string> before = files();
                sequencer* x = fresh();
                vyr::faults::reset();
                vyr::faults::fail_nth(c, n);
                run_on(x, message);
                bool failed = vyr::faults::failures() == 1;
                vyr::faults::reset();
                std::vector<std::string> console = h.take_console();
                // Never a half-written file beside the one asked for.
                EXPECT_EQ(files(), before);
                // The shared list mirrors the sequencer, in time order; nothing is left loading.
                EXPECT_EQ(events(x), shared(x));
                EXPECT_EQ(x->loading, 0);
                EXPECT_EQ(x->mode, transport_mode::idle);
                check(failed, console, old_events, good_events, events(x), good_file, get(file));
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
        if (file == good_file) {
            EXPECT_FALSE(has_error(console));
        } else {
            EXPECT_EQ(std::string(file.begin(), file.end()), previous);
            EXPECT_TRUE(has_error(console)) << "a failed write said nothing";
        }
    }

    // What a read must give: what the read without faults gave, or the events that were there,
    // or (the file cut short) an error that says so.
    static void read_outcome(bool, const std::vector<std::string>& console,
                             const std::vector<values>& old_events,
                             const std::vector<values>& good_events, const std::vector<values>& now,
                             const bytes&, const bytes&) {
        if (now == good_events || now == old_events) return;
        EXPECT_TRUE(has_error(console)) << "a read that lost events said nothing";
    }
};

bytes two_notes_file() {
    return smf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x91,
                              0x40, 0x50, 0x30, 0x81, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00})});
}

} // namespace

TEST_F(FaultWalk, AFailedMidiWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("export out.mid 0 1", "out.mid", write_outcome);
}

TEST_F(FaultWalk, AFailedFormat0MidiWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("export out.mid 1 0", "out.mid", write_outcome);
}

TEST_F(FaultWalk, AFailedMessageListWriteSaysSoAndKeepsTheFileThatWasThere) {
    walk("writevyr out.txt", "out.txt", write_outcome);
}

TEST_F(FaultWalk, AFailedMidiReadLeavesAConsistentSequence) {
    // A file larger than the reader's buffer, so that it takes several host reads.
    bytes body;
    for (int k = 0; k < 400; ++k) {
        uint8_t pitch = uint8_t(40 + k % 40);
        for (uint8_t b : {uint8_t(0x10), uint8_t(0x90), pitch, uint8_t(0x64), uint8_t(0x10),
                          uint8_t(0x80), pitch, uint8_t(0x00)})
            body.push_back(b);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00})
        body.push_back(b);
    put("in.mid", smf(0, 96, {track(body)}));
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
}
