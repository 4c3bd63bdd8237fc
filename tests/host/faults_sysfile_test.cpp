// A created file appears under its name only when it is closed after every write succeeded;
// a failed write keeps the file that was there and leaves nothing beside it.
#include "memory/fault_injection.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vyr/vyr.h>

namespace {

namespace fs = std::filesystem;

struct SysfileFaults : ::testing::Test {
    vyr::Host host;
    fs::path dir;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("sysfile_faults_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        host.set_default_folder(dir.string());
    }
    void TearDown() override {
        vyr::faults::reset();
        fs::remove_all(dir);
    }
    std::string slurp(const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts every entry of the directory, so a temporary file left beside the named one raises
    // the number.
    size_t files() {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

} // namespace

TEST_F(SysfileFaults, ACreatedFileTakesItsNameOnlyWhenClosedWhole) {
    std::ofstream(dir / "song.mid") << "old";
    vyr_filehandle fh = nullptr;
    ASSERT_EQ(path_createsysfile("song.mid", defvolume(), VYR_TYPE_MIDI, &fh), 0);
    long n = 3;
    ASSERT_EQ(sysfile_write(fh, &n, "new"), 0);
    EXPECT_EQ(slurp("song.mid"), "old") << "the old file stays until the new one is whole";
    EXPECT_EQ(sysfile_close(fh), 0);
    EXPECT_EQ(slurp("song.mid"), "new");
    EXPECT_EQ(files(), 1u);

    ASSERT_EQ(path_createsysfile("song.mid", defvolume(), VYR_TYPE_MIDI, &fh), 0);
    n = 4;
    ASSERT_EQ(sysfile_write(fh, &n, "half"), 0);
    // Writes have succeeded before this, yet 1 means the next write: the count starts when the
    // fault is armed.
    vyr::faults::fail_nth(vyr::faults::call::sysfile_write, 1);
    // The byte count is passed by pointer, so it is set again before each call and not assumed
    // unchanged.
    n = 4;
    EXPECT_NE(sysfile_write(fh, &n, "more"), 0);
    EXPECT_NE(sysfile_close(fh), 0) << "closing a file whose write failed reports it";
    // The first four bytes were written without error, but one failed write spoils the whole file:
    // closing drops "half" and the earlier "new" stays.
    EXPECT_EQ(slurp("song.mid"), "new");
    EXPECT_EQ(files(), 1u);
}

TEST_F(SysfileFaults, EachFaultFailsItsCallOnceAndIsCounted) {
    using vyr::faults::call;
    vyr::faults::reset();
    // Only the second of the three allocations fails; the third succeeds again without a reset.
    vyr::faults::fail_nth(call::sysmem_newptr, 2);
    void* a = sysmem_newptr(8);
    void* b = sysmem_newptr(8);
    void* c = sysmem_newptr(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), 3);
    EXPECT_EQ(vyr::faults::failures(), 1);
    long held = vyr::faults::bytes_in_use();
    sysmem_freeptr(a);
    sysmem_freeptr(c);
    // a and c are 8 bytes each, so freeing them takes off 16; the failed b never added anything.
    EXPECT_EQ(vyr::faults::bytes_in_use(), held - 16);
    vyr_filehandle fh = nullptr;
    vyr::faults::fail_nth(call::path_createsysfile, 1);
    EXPECT_NE(path_createsysfile("x", defvolume(), VYR_TYPE_MIDI, &fh), 0);
    EXPECT_EQ(files(), 0u);
    std::ofstream(dir / "x") << "data";
    vyr::faults::fail_nth(call::path_opensysfile, 1);
    EXPECT_NE(path_opensysfile("x", defvolume(), &fh, VYR_PERM_READ), 0);
    // The same call as above now succeeds, because the fault was used up by the first try.
    ASSERT_EQ(path_opensysfile("x", defvolume(), &fh, VYR_PERM_READ), 0);
    vyr::faults::fail_nth(call::sysfile_read, 1);
    char buf[4];
    long n = 4;
    EXPECT_NE(sysfile_read(fh, &n, buf), 0);
    // A failed read sets the count to 0, so n has to be 4 again before the next try. That one
    // still gets all 4 bytes of "data": the failure did not move the read position.
    EXPECT_EQ(n, 0);
    n = 4;
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 4);
    sysfile_close(fh);
}
