// A patch save and a patch load with each of their host calls and C++ allocations made to fail
// in turn: a failed save reports it and keeps the patch file that was there; a failed load
// reports it or loads what it could, a sequence's two lists alike; nothing leaks, crashes or
// leaves a half-written file.
#include "files/patcher_file.h"
#include "memory/fault_injection.h"
#include "runtime.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vyr::faults::call;

using vyr::faults::every_call;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a patch
// that disappeared shows up as a mismatch with the expected text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set, because the order of directory iteration is unspecified; two snapshots are equal exactly
// when the same names are there, so a temporary file left beside the patch is noticed.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& f : fs::directory_iterator(dir))
        out.insert(f.path().filename().string());
    return out;
}

// The order of the members matters: console is built from host, so host has to be constructed
// before it and destroyed after it.
struct PatchFaults : ::testing::Test {
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    fs::path dir;

    void SetUp() override {
        ASSERT_EQ(host.load_module(VYR_MODULE).error(), "");
        dir = fs::path(::testing::TempDir()) / ("patch_faults_" + std::to_string(getpid()));
        // The process id keeps test processes that run at the same time apart; a directory left by
        // an earlier process with the same id is removed first, since the tests compare directory
        // listings.
        fs::remove_all(dir);
        fs::create_directories(dir);
        host.set_default_folder(dir.string());
    }
    void TearDown() override {
        // A failed ASSERT leaves a test in the middle of a round, possibly with a fault still
        // armed. It is disarmed first, so that it cannot hit the cleaning up.
        vyr::faults::reset();
        fs::remove_all(dir);
    }

    // A delay loop printing its ticks and a sequencer holding two events.
    void build_patch() {
        vyr_object* top = host.top_patcher();
        vyr_object* d = vyr::testing::make_box(top, "d", "delay", "250");
        vyr_object* p = vyr::testing::make_box(top, "p", "print", "tick");
        vyr_object* s = vyr::testing::make_box(top, "s", "scrivlet", "faultsong");
        // A failed ASSERT returns from build_patch only, not from the test that called it. It has
        // to come before the connections, which use all three pointers.
        ASSERT_TRUE(d && p && s);
        ASSERT_EQ(vyr::patcher_connect(d, 0, p, 0).error(), "");
        ASSERT_EQ(vyr::patcher_connect(s, 1, p, 0).error(), "");
        for (const char* m : {"record", "list 0 60 100 250", "list 500 64 90 100", "stop"}) {
            std::vector<vyr_atom> atoms = vyr::parse_atoms(m);
            vyr::send_message(s, atoms);
        }
        // Drops what building the patch printed, so that a test sees only lines from its own
        // steps.
        console.take();
    }
};

} // namespace

TEST_F(PatchFaults, AFailedSaveSaysSoAndKeepsThePatchThatWasThere) {
    build_patch();
    const fs::path path = dir / "song.vyrpatch";
    // Starts the counters over, so that the calls of building the patch are not in the counts
    // taken below.
    vyr::faults::reset();
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    const std::string good = slurp(path);
    const std::string where = path.string(); // made before any fault is armed
    // The unharmed save shows how many calls of each kind there are to fail. The counts are read
    // after slurp and path.string(), so whatever those two add is in them too; a round whose n
    // lies past the save's own calls fails nothing and has to give the good file.
    long counts[vyr::faults::call_kinds];
    for (call c : every_call)
        counts[int(c)] = vyr::faults::calls(c);
    long walked = 0;
    for (call c : every_call) {
        // One save per call to fail: with a count of 3, the first, second and third call fail in
        // turn, each in a save of its own.
        for (long n = 1; n <= counts[int(c)]; ++n) {
            SCOPED_TRACE(std::string(vyr::faults::call_name(c)) + " call " + std::to_string(n));
            // Rewritten in every round with a text no save produces, so that the file tells
            // afterwards whether the old patch was kept or a new one took its place.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "the patch before";
            std::set<std::string> before = names_in(dir);
            // Read before the faults are reset and compared after two more resets, so the check
            // relies on reset() leaving the byte count alone.
            long held = vyr::faults::bytes_in_use();
            vyr::faults::reset();
            vyr::faults::fail_nth(c, n);
            std::string result = vyr::files::save_patch(where);
            // Disarmed before the checks, whether the fault fired or not: they open files and
            // build strings themselves and must not run into it.
            vyr::faults::reset();
            EXPECT_EQ(names_in(dir), before);
            EXPECT_EQ(vyr::faults::bytes_in_use(), held);
            // Only two outcomes are allowed. An empty result promises the complete new patch, even
            // if a fault fired on the way; any other result promises the old text untouched.
            if (result.empty()) {
                EXPECT_EQ(slurp(path), good);
            } else {
                EXPECT_EQ(slurp(path), "the patch before") << result;
            }
            // The boxes hold what they held: the next save gives the same file.
            ASSERT_EQ(vyr::files::save_patch(path.string()), "");
            EXPECT_EQ(slurp(path), good);
            ++walked;
        }
    }
    // Guards against a test that checks nothing: if the counters stayed at 0, the loops above
    // would run no round and everything would pass.
    EXPECT_GT(walked, 1);
}

TEST_F(PatchFaults, AFailedLoadReportsItAndLeavesNothingBehindOnceCleared) {
    build_patch();
    const fs::path path = dir / "song.vyrpatch";
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    vyr_object* top = host.top_patcher();
    // The baseline is a cleared and drained patcher, not a fresh host. Each round ends with the
    // same two calls before it compares bytes, so the readings are taken in the same state.
    vyr::patcher_clear(top);
    host.drain();
    long held = vyr::faults::bytes_in_use();
    vyr::faults::reset();
    ASSERT_EQ(vyr::files::load_patch(path.string()), "");
    const size_t boxes = vyr::patcher_boxes(top).size();
    // Fixes the number the rounds compare with; with fewer boxes in the unharmed load, a lost box
    // could go unnoticed.
    ASSERT_EQ(boxes, 3u);
    long counts[vyr::faults::call_kinds];
    for (call c : every_call)
        counts[int(c)] = vyr::faults::calls(c);
    vyr::patcher_clear(top);
    host.drain();
    // An unharmed load and clear has to come back to the baseline first. Otherwise every round
    // below would show the same difference and blame it on its fault.
    ASSERT_EQ(vyr::faults::bytes_in_use(), held);
    console.take();
    const std::string where = path.string(); // made before any fault is armed
    for (call c : every_call) {
        for (long n = 1; n <= counts[int(c)]; ++n) {
            SCOPED_TRACE(std::string(vyr::faults::call_name(c)) + " call " + std::to_string(n));
            vyr::faults::reset();
            vyr::faults::fail_nth(c, n);
            std::string result = vyr::files::load_patch(where);
            // Read before reset() starts the counters over. It is false in a round where n was
            // past the last call of the load and nothing failed.
            bool failed = vyr::faults::failures() == 1;
            vyr::faults::reset();
            std::vector<std::string> lines = console.take();
            // Whatever did not load was said: a refused file, or an error line per box.
            if (failed && vyr::patcher_boxes(top).size() < boxes) {
                // Asked for only when the fault fired and a box is missing. A load that got over
                // the fault with all three boxes there may stay silent.
                EXPECT_TRUE(!result.empty() || !lines.empty());
            }
            vyr::patcher_clear(top);
            host.drain();
            EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        }
    }
}

namespace {

// A sequencer's "dump": its own events' lines, then its shared list's, each without the name
// of the object that posted it.
std::pair<std::vector<std::string>, std::vector<std::string>> dumped(vyr_object* s,
                                                                     vyr::ConsoleCapture& console) {
    // Throws away earlier output, so that the loop below sees only what the dump prints.
    console.take();
    std::vector<vyr_atom> dump = vyr::parse_atoms("dump");
    vyr::send_message(s, dump);
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    // Null until the first heading goes by, so lines before it are ignored. Each heading then
    // sends the lines that follow to its own list: internal to first, external to second.
    std::vector<std::string>* into = nullptr;
    for (const std::string& l : console.take()) {
        if (l.find("starting -- dumping internal") != std::string::npos) into = &out.first;
        if (l.find("starting -- dumping external") != std::string::npos) into = &out.second;
        // Cutting at "EVENT " drops whatever stands before it, which makes lines from the two
        // lists comparable as plain text.
        const size_t at = l.find("EVENT ");
        if (into && at != std::string::npos) into->push_back(l.substr(at));
    }
    return out;
}

// Returns the first scrivlet box, or null if the patcher has none, which is how the memory test
// sees that the sequencer itself was lost.
vyr_object* sequencer_in(vyr_object* patcher) {
    for (vyr_object* box : vyr::patcher_boxes(patcher))
        if (std::string(object_classname(box)->s_name) == "scrivlet") return box;
    return nullptr;
}

// The report may come either as the result of the load or as a console line, so both are searched
// and one mention is enough.
bool says_out_of_memory(const std::string& result, const std::vector<std::string>& lines) {
    if (result.find("out of memory") != std::string::npos) return true;
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("out of memory") != std::string::npos;
    });
}

} // namespace

TEST_F(PatchFaults, ALoadWithoutMemoryLeavesTheSequencesListsAlikeAndSaysWhatItLost) {
    // More events than a leaf of the lists holds, some of them hanging.
    vyr_object* top = host.top_patcher();
    vyr_object* made = vyr::testing::make_box(top, "s", "scrivlet", "memsong");
    vyr::testing::make_box(top, "p", "print", "out");
    // Index 1 is the print box because it was made second; the two make_box calls above have to
    // stay in this order.
    ASSERT_EQ(vyr::patcher_connect(made, 1, vyr::patcher_boxes(top)[1], 0).error(), "");
    // Between "record" and "stop" go 300 list messages. k = 1 gives "list 10 41 90 50 1"; each
    // 20th, from k = 0 on, has -1 in place of 50, as in "list 10 40 90 -1 1", which makes 15 of
    // them.
    std::vector<std::string> lines = {"record"};
    for (int k = 0; k < 300; ++k)
        lines.push_back("list 10 " + std::to_string(40 + k % 30) +
                        (k % 20 ? " 90 50 1" : " 90 -1 1"));
    lines.push_back("stop");
    for (const std::string& m : lines) {
        std::vector<vyr_atom> atoms = vyr::parse_atoms(m);
        vyr::send_message(made, atoms);
    }
    const fs::path path = dir / "long.vyrpatch";
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    vyr::patcher_clear(top);
    host.drain();
    console.take();
    vyr_symbol* hash_x = gensym("#X");
    // A load binds #X to the boxes it makes. What it named before is kept here, since each round
    // has to put it back even when the load breaks off.
    vyr_object* bound = hash_x->s_thing;
    const long held = vyr::faults::bytes_in_use();
    vyr::faults::reset();
    ASSERT_EQ(vyr::files::load_patch(path.string()), "");
    long counts[vyr::faults::call_kinds];
    for (call c : every_call)
        counts[int(c)] = vyr::faults::calls(c);
    vyr::faults::reset();
    // The reference for all rounds: 300 events, the same in both lists. Without this check, lists
    // that already differ in an unharmed load would look like the work of a fault.
    const auto good = dumped(sequencer_in(top), console);
    ASSERT_EQ(good.first.size(), 300u);
    ASSERT_EQ(good.first, good.second);
    vyr::patcher_clear(top);
    host.drain();
    console.take();
    for (call c : {call::sysmem_newptr, call::operator_new}) {
        for (long n = 1; n <= counts[int(c)]; ++n) {
            SCOPED_TRACE(std::string(vyr::faults::call_name(c)) + " call " + std::to_string(n));
            vyr::faults::reset();
            vyr::faults::fail_nth(c, n);
            std::string result;
            try {
                // Here path.string() runs with the fault armed, so its own allocation may be the
                // one that fails. That is why it stands inside the try: the load then never
                // starts, and the round counts as out of memory.
                result = vyr::files::load_patch(path.string());
            } catch (const std::bad_alloc&) {
                result = "out of memory"; // as vyr says it of the command
            }
            vyr::faults::reset();
            const std::vector<std::string> said = console.take();
            EXPECT_EQ(hash_x->s_thing, bound) << "#X still names a box of the load";
            // Every fault is off by now, so the dumps and the new recording show the state the
            // load left behind and not a second failure.
            if (vyr_object* s = sequencer_in(top)) {
                // A sequencer without memory for its shared list works on without it, and
                // says so.
                const bool no_list = std::any_of(said.begin(), said.end(), [](auto& l) {
                    return l.find("no shared event list") != std::string::npos;
                });
                const auto now = dumped(s, console);
                // A sequencer that said it has no shared list has nothing to compare with, so the
                // lists must be equal only when that line is absent.
                if (!no_list) {
                    EXPECT_EQ(now.first, now.second) << "the lists differ";
                }
                // Missing events are accepted as long as something said "out of memory"; a
                // sequence that is silently shorter or different is not.
                if (now.first != good.first) {
                    EXPECT_TRUE(says_out_of_memory(result, said))
                        << now.first.size() << " events of " << good.first.size();
                }
                // It goes on working: a recording replaces the sequence.
                for (const char* m : {"record", "list 5 61 80 40 1", "stop"}) {
                    std::vector<vyr_atom> atoms = vyr::parse_atoms(m);
                    vyr::send_message(s, atoms);
                }
                const auto after = dumped(s, console);
                // Exactly one event, whatever the load had kept: the new recording must not be
                // added to the old events.
                EXPECT_EQ(after.first.size(), 1u);
                if (!no_list) {
                    EXPECT_EQ(after.first, after.second);
                }
            } else {
                // With no sequencer in the patcher, because the file was refused or because its
                // box could not be made, the cause has to be named.
                EXPECT_TRUE(says_out_of_memory(result, said))
                    << "the sequencer went unsaid: " << result << ::testing::PrintToString(said);
            }
            vyr::patcher_clear(top);
            host.drain();
            console.take();
            EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        }
    }
}

TEST_F(PatchFaults, ASaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    build_patch();
    const fs::path real = dir / "real.vyrpatch";
    const fs::path link = dir / "link.vyrpatch";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    ASSERT_EQ(vyr::files::save_patch(link.string()), "");
    // If the new file were simply moved onto the path given, it would replace the link and leave
    // real.vyrpatch with "old". So the link, the text of the real file and the directory listing
    // are all checked.
    EXPECT_TRUE(fs::is_symlink(link));
    // The header "#P vyrpatch 1;" is 14 characters long; the rest of the patch does not matter
    // here.
    EXPECT_EQ(slurp(real).substr(0, 14), "#P vyrpatch 1;");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"link.vyrpatch", "real.vyrpatch"}));
}
