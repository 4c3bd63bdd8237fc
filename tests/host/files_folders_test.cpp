// Folders, finding files, open files, and the dialogs answered from the prepared queue.
#include "files/files_state.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vyr/vyr.h>

namespace fs = std::filesystem;

namespace {

// A fresh host whose default folder is a fresh directory, with its console captured.
struct FilesHost : ::testing::Test {
    // Declared before console, which is built from it. Members are destroyed in reverse order, so
    // the capture goes first, while its host still exists.
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name together keep tests apart, also when several test
        // processes share the temporary directory. A directory left by an earlier process with the
        // same id is removed below before the new one is made.
        dir = fs::path(::testing::TempDir()) /
              ("files_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        host.set_default_folder(dir.string());
    }
    // Runs before the fixture's members are destroyed, so the folder disappears while the host
    // that has it as its default folder is still alive.
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // bytes are in the file before a test's next call looks at it.
    void make(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Turns a folder number back into a directory by asking for the full path of a file "x" in it
    // and cutting that name off, as "/tmp/d/x" gives "/tmp/d". No test makes such a file; only the
    // path is built.
    std::string dir_of(short path) {
        char buf[1024];
        EXPECT_EQ(path_topathname(path, "x", buf, sizeof buf), 0);
        return fs::path(buf).parent_path().string();
    }
};

const vyr_fourcc all_types[3] = {VYR_TYPE_MIDI, VYR_TYPE_TEXT, VYR_TYPE_BINARY};

} // namespace

TEST_F(FilesHost, LocatefileFindsANameInTheDefaultFolderAndTellsItsTypeByContent) {
    make(dir / "song.txt", "MThd\0\0\0\6");
    make(dir / "seq.mid", "#N scrivlet a;\n");
    // The length is given because the bytes hold zeros, at which a plain literal would end. Ten
    // bytes are the four of the magic, two of version and a four-byte message count of 0.
    make(dir / "bin.x", std::string("vyrb\0\1\0\0\0\0", 10));
    struct Case {
        const char* name;
        vyr_fourcc type;
    } cases[] = {
        {"song.txt", VYR_TYPE_MIDI}, {"seq.mid", VYR_TYPE_TEXT}, {"bin.x", VYR_TYPE_BINARY}};
    for (const Case& c : cases) {
        // A writable copy, since the call may shorten the name in place, as the absolute path in
        // the next test shows.
        char name[VYR_MAX_FILENAME];
        std::snprintf(name, sizeof name, "%s", c.name);
        short path = 0;
        vyr_fourcc type = 0;
        ASSERT_EQ(locatefile_extended(name, &path, &type, all_types, 3), 0) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(dir_of(path), dir.string());
        EXPECT_EQ(path, defvolume());
    }
}

TEST_F(FilesHost, LocatefileTakesAbsolutePathsAndRefusesMissingTypesAndLongNames) {
    make(dir / "sub" / "a.mid", "MThd");
    char name[VYR_MAX_FILENAME];
    std::snprintf(name, sizeof name, "%s", (dir / "sub" / "a.mid").c_str());
    short path = 0;
    vyr_fourcc type = 0;
    ASSERT_EQ(locatefile_extended(name, &path, &type, all_types, 3), 0);
    // An absolute path is split on success: the folder goes into path and only the last part stays
    // in name.
    EXPECT_STREQ(name, "a.mid");
    EXPECT_EQ(dir_of(path), (dir / "sub").string());

    // The file lies one level down in sub, so this holds only if the search does not descend into
    // subfolders.
    std::snprintf(name, sizeof name, "a.mid");
    EXPECT_NE(locatefile_extended(name, &path, &type, all_types, 3), 0) << "not in the folder";
    std::snprintf(name, sizeof name, "sub/a.mid");
    const vyr_fourcc text_only[1] = {VYR_TYPE_TEXT};
    EXPECT_NE(locatefile_extended(name, &path, &type, text_only, 1), 0) << "type not accepted";
    std::string long_name(300, 'n');
    EXPECT_NE(locatefile_extended(long_name.data(), &path, &type, all_types, 3), 0);
}

TEST_F(FilesHost, SysfileReadsWritesSeeksAndReportsErrnoCodes) {
    vyr_filehandle fh = nullptr;
    EXPECT_EQ(path_opensysfile("missing", defvolume(), &fh, VYR_PERM_READ), ENOENT);
    ASSERT_EQ(path_createsysfile("f.bin", defvolume(), VYR_TYPE_MIDI, &fh), 0);
    // The count is passed by address. It holds the bytes to write here, and for a read the room
    // going in and the bytes got coming out.
    long n = 5;
    ASSERT_EQ(sysfile_write(fh, &n, "hello"), 0);
    // Writing after a seek overwrites in place: the one byte at position 1 turns "hello" into
    // "hallo", the length stays 5, and the position ends at 1 + 1 = 2.
    ASSERT_EQ(sysfile_setpos(fh, VYR_SYSFILE_FROMSTART, 1), 0);
    n = 1;
    ASSERT_EQ(sysfile_write(fh, &n, "a"), 0);
    long pos = 0;
    ASSERT_EQ(sysfile_getpos(fh, &pos), 0);
    EXPECT_EQ(pos, 2);
    ASSERT_EQ(sysfile_close(fh), 0);

    ASSERT_EQ(path_opensysfile("f.bin", defvolume(), &fh, VYR_PERM_READ), 0);
    // Zeroed, so that the five bytes read are followed by a terminator for the string comparison.
    char buf[16] = {};
    n = sizeof buf;
    ASSERT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(buf, "hallo");
    // Must be set again: the previous read left the 5 bytes it got in n. Reaching the end is no
    // error, only a count of 0.
    n = sizeof buf;
    ASSERT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 0) << "the end of the file reads nothing";
    ASSERT_EQ(sysfile_close(fh), 0);
}

TEST_F(FilesHost, AFullDeviceMakesSysfileWriteFail) {
    vyr_filehandle fh = nullptr;
    // On Linux this device opens normally but fails each write for lack of space. Where it cannot
    // be opened the test is skipped.
    if (path_createsysfile("/dev/full", 0, VYR_TYPE_MIDI, &fh) != 0) GTEST_SKIP();
    long n = 4;
    // The write itself must fail. One that merely filled a buffer would return 0 here and hide the
    // loss until the close.
    EXPECT_NE(sysfile_write(fh, &n, "data"), 0);
    sysfile_close(fh);
}

TEST_F(FilesHost, ADialogWithNoPreparedAnswerIsCancelledAndSaysSo) {
    char name[VYR_MAX_FILENAME] = "";
    short path = 0;
    vyr_fourcc type = 0;
    EXPECT_NE(open_dialog(name, &path, &type, all_types, 3), 0);
    EXPECT_EQ(console.take(),
              (std::vector<std::string>{"open dialog cancelled: no answer was prepared"}));
    std::string why;
    // Taking the console's lines above also emptied it, so the check below sees only what this
    // second dialog prints.
    ASSERT_TRUE(vyr::files::queue_dialog_answer("cancel", why));
    EXPECT_NE(saveasdialog_extended(name, &path, &type, all_types, 3), 0);
    EXPECT_TRUE(console.take().empty()) << "a chosen cancel says nothing";
}

TEST_F(FilesHost, DialogAnswersGiveNameFolderAndTypeInOrder) {
    make(dir / "sub" / "s.mid", "MThd");
    std::string why;
    // Answers are used up first in, first out, whichever dialog asks: the open dialog gets the
    // first, the two save dialogs the others. A relative name is looked up from the default
    // folder, and a type may follow the name after a blank.
    ASSERT_TRUE(vyr::files::queue_dialog_answer("sub/s.mid", why));
    ASSERT_TRUE(vyr::files::queue_dialog_answer("out TEXT", why));
    ASSERT_TRUE(vyr::files::queue_dialog_answer((dir / "new.mid").string(), why));
    EXPECT_FALSE(vyr::files::queue_dialog_answer("", why));

    char name[VYR_MAX_FILENAME] = "";
    short path = 0;
    vyr_fourcc type = 0;
    ASSERT_EQ(open_dialog(name, &path, &type, all_types, 3), 0);
    EXPECT_STREQ(name, "s.mid");
    EXPECT_EQ(type, VYR_TYPE_MIDI) << "the type comes from the file's content";
    EXPECT_EQ(dir_of(path), (dir / "sub").string());

    const vyr_fourcc save_types[2] = {VYR_TYPE_MIDI, VYR_TYPE_TEXT};
    std::snprintf(name, sizeof name, "Untitled.mid");
    // Stays on for both save dialogs: "out" gains ".txt" from TEXT, while "new.mid" already has
    // its extension and gains no second one.
    saveas_autoextension(1);
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, save_types, 2), 0);
    EXPECT_STREQ(name, "out.txt") << "the automatic extension follows the chosen type";
    EXPECT_EQ(type, VYR_TYPE_TEXT);
    EXPECT_EQ(path, defvolume());

    ASSERT_EQ(saveasdialog_extended(name, &path, &type, save_types, 2), 0);
    EXPECT_STREQ(name, "new.mid");
    EXPECT_EQ(type, VYR_TYPE_MIDI) << "a new file's type comes from its extension";
}

TEST_F(FilesHost, ADialogRefusesATypeNotOfferedAndAMissingFileToOpen) {
    std::string why;
    // Queueing accepts both answers, since neither the offered types nor the need for an existing
    // file is known until a dialog asks.
    ASSERT_TRUE(vyr::files::queue_dialog_answer("x.bin vyrb", why));
    ASSERT_TRUE(vyr::files::queue_dialog_answer("nothing.mid", why));
    char name[VYR_MAX_FILENAME] = "";
    short path = 0;
    vyr_fourcc type = 0;
    const vyr_fourcc midi_only[1] = {VYR_TYPE_MIDI};
    // The refused answer is used up all the same, so the open dialog below meets "nothing.mid" and
    // not this one again.
    EXPECT_NE(saveasdialog_extended(name, &path, &type, midi_only, 1), 0);
    EXPECT_NE(open_dialog(name, &path, &type, all_types, 3), 0);
    EXPECT_EQ(console.take(),
              (std::vector<std::string>{"save dialog cancelled: the type vyrb is not offered",
                                        "open dialog cancelled: nothing.mid does not exist"}));
}
