// A scrivlet of its own per test, what leaves its outlets, and a look at both event lists.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eventlist/event_list.h"
#include "module_harness.h"
#include "sequencer/sequencer.h"

using values = std::array<int32_t, EV_COUNT>;

class SequencerTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    sequencer* seq = nullptr;
    // Every message that left a traced sequencer: "OUTLET VALUE" (integers only go out).
    std::vector<std::string> out;

    void SetUp() override {
        ASSERT_EQ(h.load_error(), "");
        h.host().set_trace_hook(
            [this](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> atoms) {
                out.push_back(std::to_string(outlet) + " " + vyr::atoms_text(atoms));
            });
        seq = make(unique_name());
        ASSERT_NE(seq, nullptr);
        h.host().set_traced(&seq->ob, true);
        h.take_console();
    }

    static std::string unique_name() {
        static int serial = 0;
        return "seqtest" + std::to_string(++serial);
    }

    // A scrivlet box of the top patcher, made from `args` as a patcher line would.
    sequencer* make(const std::string& args) {
        static int boxes = 0;
        std::vector<vyr_atom> atoms = vyr::parse_atoms(args);
        vyr::Result<vyr_object*> box = vyr::patcher_create_box(
            h.host().top_patcher(), gensym(("seqbox" + std::to_string(++boxes)).c_str()),
            gensym("scrivlet"), atoms);
        EXPECT_TRUE(box) << box.error();
        return reinterpret_cast<sequencer*>(box.value_or(nullptr));
    }

    void send(const std::string& message) { send_to(seq, message); }
    void send_to(sequencer* x, const std::string& message) {
        ASSERT_EQ(h.send(&x->ob, message), 0) << message;
    }

    // What went out since the last call, one token per step: an event's seven values as
    // "pitch/vel/dur/chan/track/x1/x2" (they leave right to left), a time as "T<n>".
    std::vector<std::string> played() {
        std::vector<std::string> tokens;
        std::array<std::string, EV_COUNT> pending;
        for (const std::string& line : out) {
            const long outlet = std::stol(line);
            const std::string value = line.substr(line.find(' ') + 1);
            if (outlet == 0) {
                tokens.push_back("T" + value);
                continue;
            }
            pending[outlet] = value;
            if (outlet == EV_PITCH) {
                std::string t = pending[1];
                for (int k = 2; k < EV_COUNT; ++k)
                    t += "/" + pending[k];
                tokens.push_back(t);
            }
        }
        out.clear();
        return tokens;
    }

    std::vector<values> events(sequencer* x = nullptr) {
        if (!x) x = seq;
        std::vector<values> all;
        for (long i = 0;; ++i) {
            auto* e = static_cast<seq_event*>(linklist_getindex(x->events, i));
            if (!e) break;
            values v;
            std::copy(std::begin(e->v), std::end(e->v), v.begin());
            all.push_back(v);
        }
        return all;
    }

    // The shared list's copies in its time order, truncated to integers.
    std::vector<values> shared(sequencer* x = nullptr) {
        if (!x) x = seq;
        std::vector<values> all;
        if (!x->shared_list) return all;
        for (long i = 0;; ++i) {
            auto* r =
                static_cast<list_event*>(linklist_getindex(x->shared_list->ordered_events, i));
            if (!r) break;
            values v;
            for (int k = 0; k < EV_COUNT; ++k)
                v[k] = static_cast<int32_t>(r->v[k]);
            all.push_back(v);
        }
        return all;
    }

    // Records complete events (time differences as the left inlet takes them).
    void record(const std::vector<std::string>& lines) {
        send("record");
        for (const std::string& l : lines)
            send("list " + l);
        send("stop");
        out.clear();
    }
};
