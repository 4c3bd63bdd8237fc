// The whole editor as a user meets it: a sequencer reads a MIDI file, its editor window opens,
// the user picks a note with the mouse and types a new pitch, and both the sequence and the
// picture of the window show the change.
#include "box_pixels.h"
#include "module/module_harness.h"
#include "roll_place.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Format 0, 96 ticks per quarter note (500 ms): E3 (64) from 500 to 1000 ms, on track 1.
const unsigned char one_note[] = {'M', 'T', 'h', 'd',  0,   0,   0, 6,    0,    0,  0,  1,
                                  0,   96,  'M', 'T',  'r', 'k', 0, 0,    0,    12, 96, 0x90,
                                  64,  90,  96,  0x80, 64,  0,   0, 0xff, 0x2f, 0};

class Editor : public ::testing::Test {
  protected:
    harness::module_harness h;
    // A folder of its own: tests may run at the same time in other processes.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("window_editor_test_" + std::to_string(getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    vyr_object* seq = nullptr;

    void SetUp() override {
        ASSERT_EQ(h.load_error(), "");
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "one.mid", std::ios::binary)
            .write(reinterpret_cast<const char*>(one_note), sizeof one_note);
        h.host().set_default_folder(dir.string());
        seq = h.make_box("scrivlet", "editortest");
        h.send(seq, "read one.mid");
        h.send(seq, "open");
        h.host().drain();
        ASSERT_NE(vyr::window::front_window(), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    box_pixels::image picture() {
        const std::string path = (dir / "editor.png").string();
        EXPECT_EQ(vyr::window::snapshot(vyr::window::front_window(), path), "");
        return box_pixels::image(path);
    }
    void click(double x, double y) {
        vyr_object* w = vyr::window::front_window();
        EXPECT_EQ(vyr::window::mouse(w, vyr::window::MouseKind::down, {x, y}, 0), "");
        EXPECT_EQ(vyr::window::mouse(w, vyr::window::MouseKind::up, {x, y}, 0), "");
        h.host().drain();
    }
};

TEST_F(Editor, TypedPitchMovesTheSelectedNoteInTheSequenceAndThePicture) {
    const box_pixels::image before = picture();
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before.width(), 920);
    EXPECT_EQ(before.height(), 540);
    // The pianoroll lies at 0, 40 and opens showing the whole note.
    vyr_object* roll = vyr::patcher_find_box(vyr::window::front_window(), gensym("pianoroll"));
    ASSERT_NE(roll, nullptr);
    const int x = static_cast<int>(roll_place(roll, 690, 64).x);
    const int y64 = static_cast<int>(40 + roll_place(roll, 690, 64).y);
    const int y70 = static_cast<int>(40 + roll_place(roll, 690, 70).y);
    EXPECT_LT(before.at(x, y64).g, 0.3); // the dark red of track 1
    EXPECT_GT(before.at(x, y70).g, 0.8); // the grid's light row

    click(x, y64);
    EXPECT_EQ(vyr::window::type_into(vyr::window::front_window(), "edit_pitch", "70"), "");
    h.host().drain();

    h.take_console();
    h.send(seq, "dump");
    ASSERT_GE(h.console().size(), 2u);
    EXPECT_EQ(h.console()[1],
              "scrivlet: EVENT time:500 pit:70 vel:90 dur:500 chan:1 track:1 x1:0 x2:0");
    const box_pixels::image after = picture();
    EXPECT_GT(after.at(x, y64).g, 0.8);
    EXPECT_LT(after.at(x, y70).g, 0.6);
    EXPECT_GT(after.at(x, y70).r, 0.5);
}

TEST_F(Editor, ThePointerShowsTheResizeCursorAtANotesEdges) {
    vyr_object* w = vyr::window::front_window();
    vyr_object* roll = vyr::patcher_find_box(w, gensym("pianoroll"));
    ASSERT_NE(roll, nullptr);
    auto cursor_at = [&](double time) {
        const vyr_pt p = roll_place(roll, time, 64);
        EXPECT_EQ(vyr::window::mouse(w, vyr::window::MouseKind::move, {p.x, 40 + p.y}, 0), "");
        vyr_symbol* c = object_attr_getsym(vyr::window::window_view(w), gensym("cursor"));
        return std::string(c ? c->s_name : "");
    };
    // The note runs from 500 to 1000 ms, some 750 pixels wide in the fitted view.
    EXPECT_EQ(cursor_at(750), "arrow");
    EXPECT_EQ(cursor_at(999), "resize_x");
    EXPECT_EQ(cursor_at(501), "resize_x");
    EXPECT_EQ(cursor_at(1200), "arrow");
}

TEST_F(Editor, EditCommandsReachThePianorollThroughTheWindow) {
    vyr_object* w = vyr::window::front_window();
    EXPECT_EQ(vyr::window::command_enabled(w, "cut"), 0);
    EXPECT_EQ(vyr::window::command_enabled(w, "selectall"), 1);
    EXPECT_EQ(vyr::window::choose_command(w, "selectall"), "");
    EXPECT_EQ(vyr::window::command_enabled(w, "clr"), 1);
    EXPECT_EQ(vyr::window::choose_command(w, "clr"), "");
    h.take_console();
    h.send(seq, "dump");
    EXPECT_EQ(h.console().size(), 4u); // both lists empty: only their heading lines
    // Closing frees the window's patcher; the sequencer's window forgets it.
    vyr::window::close(w);
    EXPECT_EQ(vyr::window::front_window(), nullptr);
    h.send(seq, "open");
    EXPECT_NE(vyr::window::front_window(), nullptr);
}

} // namespace
