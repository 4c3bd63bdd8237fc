// A pianoroll box bound to a real sequencer's shared list, for the pianoroll's tests: a host
// with the module loaded, a sequencer "melody", a pianoroll of 400 by 200 at zoom 1 (10 ms per
// pixel, 8 pixels per semitone, the top edge at pitch 96), and a listener on the box.
#pragma once

#include "box/box_data.h"
#include "module/module_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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
        roll = h.make_box("pianoroll", "@name melody @patching_rect 0. 0. 400. 200.");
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

    // Where a note of that time and pitch is drawn (a little inside its start), box-local.
    static vyr_pt at(double time, double pitch) {
        return {time / 10.0 + 2, (96 - pitch - 1) * 8 + 4};
    }
    // The point of exactly that time, in the row of that pitch.
    static vyr_pt spot(double time, double pitch) {
        return {time / 10.0, (96 - pitch - 1) * 8 + 4};
    }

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

    std::vector<float> pair(const char* name) {
        float v[2] = {0, 0};
        object_attr_getfloat_array(roll, gensym(name), 2, v);
        return {v[0], v[1]};
    }
};
