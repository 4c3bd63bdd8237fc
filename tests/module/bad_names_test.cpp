// File names a user may give or choose: the longest that fits, odd characters, folders that
// do not exist, a folder where a file belongs, and a chosen file that vanishes before it is
// opened. Each writes and reads back, or gets a clear error; nothing else changes.
#include "files_fixture.h"

#include "../../host/files/files_state.h"
#include "../../host/memory/fault_injection.h"

namespace {

bool has_error(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("error:") != std::string::npos) return true;
    return false;
}

} // namespace

TEST_F(FilesTest, NamesWithOddCharactersWriteAndReadBack) {
    record({"0 60 100 250 1 1 0 0", "500 64 90 100 2 1 0 0"});
    const std::vector<values> recorded = events();
    // The longest name the buffers hold that the file system takes too (255 bytes).
    const std::string longest = std::string(251, 'l') + ".mid";
    for (const std::string& name :
         {std::string("with space.mid"), std::string("semi;colon,comma.mid"),
          std::string("quote\"back\\slash.mid"), std::string("-dash first.mid"),
          std::string("\xC3\xA9t\xC3\xA9 \xE2\x99\xAA.mid"), std::string("#X.mid"), longest}) {
        SCOPED_TRACE(name);
        for (const char* selector : {"export", "writevyr"}) {
            // A message list goes under the text extension: a name's extension tells "read"
            // its type.
            const std::string file =
                selector[0] == 'e' ? name : name.substr(0, name.size() - 4) + ".txt";
            // As a symbol atom (a message box would quote the name).
            vyr_atom a[1];
            atom_setsym(&a[0], gensym(file.c_str()));
            std::filesystem::remove(dir / file);
            object_method_typed(seq, gensym(selector), 1, a, nullptr);
            h.host().drain();
            EXPECT_FALSE(has_error(h.take_console())) << selector;
            EXPECT_TRUE(std::filesystem::exists(dir / file)) << selector;
            sequencer* other = make(unique_name());
            object_method_typed(other, gensym("read"), 1, a, nullptr);
            h.host().drain();
            const std::vector<std::string> read_console = h.take_console();
            EXPECT_FALSE(has_error(read_console))
                << selector << ": " << (read_console.empty() ? "" : read_console[0]);
            std::vector<values> back = events(other);
            ASSERT_EQ(back.size(), recorded.size()) << selector;
            for (size_t k = 0; k < back.size(); ++k)
                EXPECT_EQ(back[k][EV_PITCH], recorded[k][EV_PITCH]) << selector;
            object_free(other);
        }
    }
}

TEST_F(FilesTest, NamesHoldingAControlCharacterAreRefused) {
    record({"0 60 100 250 1 1 0 0"});
    put_text("tab\tin.mid", "there");
    for (const std::string& name : {std::string("tab\tin.mid"), std::string("new\nline.mid"),
                                    std::string("bell\a.txt"), std::string("del\x7F.txt")}) {
        for (const char* selector : {"read", "write", "export", "writevyr"}) {
            SCOPED_TRACE(std::string(selector) + " " + name);
            vyr_atom a[1];
            atom_setsym(&a[0], gensym(name.c_str()));
            object_method_typed(seq, gensym(selector), 1, a, nullptr);
            h.host().drain();
            EXPECT_EQ(h.take_console(),
                      std::vector<std::string>{std::string("scrivlet: error: ") + selector +
                                               ": a file name cannot hold a control character "
                                               "(a newline, a tab)"});
        }
    }
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(get("tab\tin.mid"), (bytes{'t', 'h', 'e', 'r', 'e'}));
    // A sequencer's name: refused for one of its own.
    sequencer* named = make("\"two\nlines\"");
    ASSERT_NE(named, nullptr);
    EXPECT_NE(std::string(named->name->s_name), "two\nlines");
    EXPECT_EQ(h.take_console(),
              std::vector<std::string>{"scrivlet: error: scrivlet: a name cannot hold a control "
                                       "character (a newline, a tab); a name of its own is used"});
    object_free(named);
}

TEST_F(FilesTest, MissingFoldersAndFoldersForFilesAreClearErrors) {
    record({"0 60 100 250 1 1 0 0"});
    std::filesystem::create_directories(dir / "afolder");
    struct named_case {
        std::string message;
        std::string error;
    };
    const std::string searched = " (searched " + searched_folder() + ")";
    const std::vector<named_case> cases = {
        {"read nowhere/song.mid", "scrivlet: error: can't find nowhere/song.mid" + searched},
        {"read afolder", "scrivlet: error: can't find afolder" + searched},
        {"export nowhere/song.mid",
         "scrivlet: error: can't open nowhere/song.mid, error 2: No such file or directory"},
        {"write nowhere/song.mid",
         "scrivlet: error: can't open nowhere/song.mid, error 2: No such file or directory"},
        {"writevyr nowhere/song.txt",
         "scrivlet: error: can't write nowhere/song.txt, error 2: No such file or directory"},
        {"export afolder", "scrivlet: error: can't open afolder, error 21: Is a directory"},
        {"writevyr afolder", "scrivlet: error: can't write afolder, error 21: Is a directory"},
    };
    for (const named_case& c : cases) {
        run(c.message);
        EXPECT_EQ(h.take_console(), std::vector<std::string>{c.error}) << c.message;
    }
    EXPECT_EQ(events().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "afolder"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST_F(FilesTest, AChosenFileThatVanishesBeforeItOpensIsAClearError) {
    record({"0 60 100 250 1 1 0 0"});
    put("gone.mid", smf(0, 96, {track(cat({{0x00, 0x90, 62, 100, 0x60, 0x80, 62, 0}, eot}))}));
    std::string why;
    ASSERT_TRUE(vyr::files::queue_dialog_answer("gone.mid", why)) << why;
    // The file is found by the dialog, then gone when it is opened.
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::path_opensysfile, 1);
    run("read");
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              std::vector<std::string>{
                  "scrivlet: error: can't open gone.mid, error 5: Input/output error"});
    EXPECT_EQ(events(), (std::vector<values>{{0, 60, 100, 250, 1, 1, 0, 0}}));
    // And by name: found, then removed before the deferred read runs.
    send("read gone.mid");
    std::filesystem::remove(dir / "gone.mid");
    h.host().drain();
    std::vector<std::string> lines = h.take_console();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(has_error(lines)) << lines[0];
    EXPECT_EQ(events().size(), 1u);
}
