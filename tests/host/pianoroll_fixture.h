// A pianoroll box bound to a real sequencer's shared list, for the pianoroll's tests: a host
// with the module loaded, a sequencer "melody", a pianoroll of 400 by 456 at zoom 1 (10 ms per
// pixel, 8 pixels per semitone; below the 16-pixel ruler a roll of 400 pixels from pitch 96
// down to 46, then the 40-pixel velocity lane), and a listener on the box.
#pragma once

#include "box_layer/box_data.h"
#include "box_pixels.h"
#include "module/module_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

class PianorollTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    vyr_object* seq = nullptr;
    vyr_object* roll = nullptr;
    harness::listener* heard = nullptr;

    void SetUp() override {
        ASSERT_EQ(h.load_error(), "");
        seq = h.make_box("scrivlet", "melody");
        ASSERT_NE(seq, nullptr);
        roll = h.make_box("pianoroll", "@name melody @patching_rect 0. 0. 400. 456.");
        ASSERT_NE(roll, nullptr);
        h.host().drain();
        heard = &h.listen_to(roll);
    }

    vyr_object* list() const { return harness::module_harness::bound("melody"); }

    // Records notes into the sequencer: each {time, pitch, velocity, duration, channel, track}.
    void record(const std::vector<std::array<int, 6>>& notes) {
        h.send(seq, "record");
        int previous = 0;
        for (const auto& n : notes) {
            h.send(seq, "list " + std::to_string(n[0] - previous) + " " + std::to_string(n[1]) +
                            " " + std::to_string(n[2]) + " " + std::to_string(n[3]) + " " +
                            std::to_string(n[4]) + " " + std::to_string(n[5]) + " 0 0");
            previous = n[0];
        }
        h.send(seq, "stop");
        h.host().drain();
    }

    // The list's events in time order, as "time pitch velocity duration channel track".
    std::vector<std::string> events() {
        using getsize_fn = long (*)(void*);
        using getindex_fn = void* (*)(void*, unsigned long);
        auto size = harness::module_harness::method<getsize_fn>(list(), "getsize");
        auto at = harness::module_harness::method<getindex_fn>(list(), "getindex");
        std::vector<std::string> out;
        for (long i = 0; i < size(list()); ++i) {
            const auto* v = static_cast<const double*>(at(list(), static_cast<unsigned long>(i)));
            std::string line;
            for (int k = 0; k < 6; ++k)
                line += (k ? " " : "") + std::to_string(static_cast<long>(v[k]));
            out.push_back(line);
        }
        return out;
    }

    // The sequencer's own events, in its order, in the form of events(): it follows the list.
    std::vector<std::string> sequencer_events() {
        h.take_console();
        h.send(seq, "dump");
        std::vector<std::string> out;
        for (const std::string& line : h.take_console()) {
            if (line.find("completed -- dumping internal") != std::string::npos) break;
            long v[6];
            if (std::sscanf(line.c_str(),
                            "scrivlet: EVENT time:%ld pit:%ld vel:%ld dur:%ld chan:%ld track:%ld",
                            &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
                continue;
            std::string text;
            for (int k = 0; k < 6; ++k)
                text += (k ? " " : "") + std::to_string(v[k]);
            out.push_back(text);
        }
        return out;
    }

    // The list's event of that start and pitch, or null.
    void* find(double time, double pitch) {
        using find_fn = void* (*)(void*, const double*, const double*);
        return harness::module_harness::method<find_fn>(list(), "find")(list(), &time, &pitch);
    }

    // Where a note of that time and pitch is drawn (inside its start, past the edge that
    // resizes it), box-local.
    static vyr_pt at(double time, double pitch) {
        return {time / 10.0 + 6, ruler + (96 - pitch - 1) * 8 + 4};
    }
    // The point of exactly that time, in the row of that pitch.
    static vyr_pt spot(double time, double pitch) {
        return {time / 10.0, ruler + (96 - pitch - 1) * 8 + 4};
    }
    // The point of the velocity lane at that time where a bar of that velocity ends.
    static vyr_pt lane(double time, double velocity) {
        return {time / 10.0 + 1, 454 - velocity / 127 * 36};
    }
    static constexpr double ruler = 16;

    void mouse(vyr::box::MouseKind kind, vyr_pt pt, long modifiers = 0) {
        ASSERT_EQ(vyr::box::deliver_mouse(roll, kind, pt, modifiers), "");
        h.host().drain();
    }
    void click(vyr_pt pt, long modifiers = 0) {
        mouse(vyr::box::MouseKind::down, pt, modifiers);
        mouse(vyr::box::MouseKind::up, pt, modifiers);
    }
    void double_click(vyr_pt pt) {
        click(pt);
        mouse(vyr::box::MouseKind::down, pt);
        mouse(vyr::box::MouseKind::up, pt);
        object_method_imp(roll, gensym("dblclick"), nullptr, nullptr, nullptr, nullptr);
        h.host().drain();
    }
    // A key as the window hands it to the box; true when the box took it.
    bool key(const char* name, long modifiers = 0) {
        using key_fn = long (*)(void*, void*, const char*, long, const char*);
        auto fn = harness::module_harness::method<key_fn>(roll, "key");
        const bool taken = fn(roll, nullptr, name, modifiers, "") != 0;
        h.host().drain();
        return taken;
    }
    void command(const char* name) {
        object_method_imp(roll, gensym(name), nullptr, nullptr, nullptr, nullptr);
        h.host().drain();
    }
    long enabled(const char* name) {
        return static_cast<long>(reinterpret_cast<intptr_t>(object_method_imp(
            roll, gensym("getcommandenabled"), gensym(name), nullptr, nullptr, nullptr)));
    }

    // Copies the values of every selection notification as it arrives.
    std::vector<std::string> selections;
    void capture_selections() {
        heard->on_notify = [this](const harness::heard& n) {
            if (n.message != "pianoroll_selection") return;
            const auto* a = static_cast<const vyr_atom*>(n.data);
            std::string line;
            for (int k = 0; k < 8; ++k)
                line += (k ? " " : "") + std::to_string(static_cast<long>(atom_getfloat(&a[k])));
            selections.push_back(line);
        };
    }

    // The box as it paints itself now.
    box_pixels::image picture() {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("pianoroll_test_" + std::to_string(getpid()) + ".png"))
                                     .string();
        EXPECT_EQ(vyr::box::snapshot_box(roll, path), "");
        box_pixels::image img(path);
        std::filesystem::remove(path);
        return img;
    }

    std::vector<float> pair(const char* name) {
        float v[2] = {0, 0};
        object_attr_getfloat_array(roll, gensym(name), 2, v);
        return {v[0], v[1]};
    }
};
