// A patch save and a patch load with each of their host calls made to fail in turn: a failed
// save reports it and keeps the patch file that was there; a failed load reports it or loads
// what it could; nothing leaks, crashes or leaves a half-written file.
#include "core/fault_injection.h"
#include "files/patcher_file.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vyr::faults::call;

constexpr call every_call[] = {call::sysmem_newptr, call::sysfile_write, call::sysfile_read,
                               call::path_createsysfile, call::path_opensysfile};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& f : fs::directory_iterator(dir))
        out.insert(f.path().filename().string());
    return out;
}

struct PatchFaults : ::testing::Test {
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    fs::path dir;

    void SetUp() override {
        ASSERT_EQ(host.load_module(VYR_MODULE), "");
        dir = fs::path(::testing::TempDir()) / ("patch_faults_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        host.set_default_folder(dir.string());
    }
    void TearDown() override {
        vyr::faults::reset();
        fs::remove_all(dir);
    }

    // A delay loop printing its ticks and a sequencer holding two events.
    void build_patch() {
        vyr_object* top = host.top_patcher();
        std::string why;
        vyr_object* d = vyr::patcher_create_box(top, gensym("d"), gensym("delay"),
                                                vyr::parse_atoms("250"), &why);
        vyr_object* p = vyr::patcher_create_box(top, gensym("p"), gensym("print"),
                                                vyr::parse_atoms("tick"), &why);
        vyr_object* s = vyr::patcher_create_box(top, gensym("s"), gensym("scrivlet"),
                                                vyr::parse_atoms("faultsong"), &why);
        ASSERT_TRUE(d && p && s) << why;
        ASSERT_EQ(vyr::patcher_connect(d, 0, p, 0), "");
        ASSERT_EQ(vyr::patcher_connect(s, 1, p, 0), "");
        for (const char* m : {"record", "list 0 60 100 250", "list 500 64 90 100", "stop"}) {
            std::vector<vyr_atom> atoms = vyr::parse_atoms(m);
            vyr::send_message(s, atoms);
        }
        console.take();
    }
};

} // namespace

TEST_F(PatchFaults, AFailedSaveSaysSoAndKeepsThePatchThatWasThere) {
    build_patch();
    const fs::path path = dir / "song.vyrpatch";
    vyr::faults::reset();
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    const std::string good = slurp(path);
    long counts[5];
    for (call c : every_call)
        counts[int(c)] = vyr::faults::calls(c);
    long walked = 0;
    for (call c : every_call) {
        for (long n = 1; n <= counts[int(c)]; ++n) {
            SCOPED_TRACE("call kind " + std::to_string(int(c)) + ", call " + std::to_string(n));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "the patch before";
            std::set<std::string> before = names_in(dir);
            long held = vyr::faults::bytes_in_use();
            vyr::faults::reset();
            vyr::faults::fail_nth(c, n);
            std::string result = vyr::files::save_patch(path.string());
            vyr::faults::reset();
            EXPECT_EQ(names_in(dir), before);
            EXPECT_EQ(vyr::faults::bytes_in_use(), held);
            if (result.empty()) {
                EXPECT_EQ(slurp(path), good);
            } else {
                EXPECT_EQ(slurp(path), "the patch before") << result;
            }
            ++walked;
        }
    }
    EXPECT_GT(walked, 1);
}

TEST_F(PatchFaults, AFailedLoadReportsItAndLeavesNothingBehindOnceCleared) {
    build_patch();
    const fs::path path = dir / "song.vyrpatch";
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    vyr_object* top = host.top_patcher();
    vyr::patcher_clear(top);
    host.drain();
    long held = vyr::faults::bytes_in_use();
    vyr::faults::reset();
    ASSERT_EQ(vyr::files::load_patch(path.string()), "");
    const size_t boxes = vyr::patcher_boxes(top).size();
    ASSERT_EQ(boxes, 3u);
    long counts[5];
    for (call c : every_call)
        counts[int(c)] = vyr::faults::calls(c);
    vyr::patcher_clear(top);
    host.drain();
    ASSERT_EQ(vyr::faults::bytes_in_use(), held);
    console.take();
    for (call c : every_call) {
        for (long n = 1; n <= counts[int(c)]; ++n) {
            SCOPED_TRACE("call kind " + std::to_string(int(c)) + ", call " + std::to_string(n));
            vyr::faults::reset();
            vyr::faults::fail_nth(c, n);
            std::string result = vyr::files::load_patch(path.string());
            bool failed = vyr::faults::failures() == 1;
            vyr::faults::reset();
            std::vector<std::string> lines = console.take();
            // Whatever did not load was said: a refused file, or an error line per box.
            if (failed && vyr::patcher_boxes(top).size() < boxes) {
                EXPECT_TRUE(!result.empty() || !lines.empty());
            }
            vyr::patcher_clear(top);
            host.drain();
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
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real).substr(0, 14), "#P vyrpatch 1;");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"link.vyrpatch", "real.vyrpatch"}));
}
