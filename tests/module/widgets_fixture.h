// A fixture for the numbertoggle and scrollbar tests: boxes made from templates in the top
// patcher, what they send and notify recorded in one timeline, mouse events, snapshots.
#pragma once

#include "module/module_harness.h"

#include "../../host/box_layer/box_data.h"
#include "host/box_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace widgets_test {

class WidgetsTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    // In order: "list 87.5 25" for an outlet message, "modified 87.5 25" for the value-changed
    // notification, "attr_modified value" for an attribute change, as listeners heard them.
    std::vector<std::string> timeline;

    void SetUp() override { ASSERT_EQ(h.load_error(), ""); }

    // A box from a template ("@vyrclass scrollbar @id bar ..."), its output traced.
    vyr_object* make(const std::string& text) {
        auto* box =
            static_cast<vyr_object*>(newobject_sprintf(h.host().top_patcher(), "%s", text.c_str()));
        if (box) {
            h.host().set_traced(box, true);
            h.host().set_trace_hook(
                [this](vyr_object*, long, vyr_symbol* s, std::span<const vyr_atom> atoms) {
                    timeline.push_back(std::string(s->s_name) + " " + vyr::atoms_text(atoms));
                });
        }
        return box;
    }

    // A listener of the box that writes what it hears into the timeline.
    harness::listener& listen(vyr_object* box) {
        harness::listener& l = h.listen_to(box);
        l.on_notify = [this](const harness::heard& n) { timeline.push_back(describe(n)); };
        return l;
    }

    static std::string describe(const harness::heard& n) {
        auto* common = common_symbols_gettable();
        if (n.message == common->s_modified->s_name && n.data) {
            auto* atoms = static_cast<const vyr_atom*>(n.data);
            return n.message + " " + vyr::atoms_text({atoms, 2});
        }
        if (n.message == common->s_attr_modified->s_name && n.data) {
            auto* name = static_cast<vyr_symbol*>(
                object_method_imp(n.data, common->s_getname, nullptr, nullptr, nullptr, nullptr));
            return n.message + " " + (name ? name->s_name : "?");
        }
        return n.message;
    }

    // The timeline without attribute changes: the output the user sees.
    std::vector<std::string> output() const {
        std::vector<std::string> out;
        for (const auto& e : timeline)
            if (e.rfind("attr_modified", 0) != 0) out.push_back(e);
        return out;
    }

    void send(vyr_object* box, const std::string& message) {
        EXPECT_EQ(h.send(box, message), VYR_ERR_NONE) << message;
    }

    static double value(vyr_object* box) { return object_attr_getfloat(box, gensym("value")); }
    static double percentage(vyr_object* box) {
        return object_attr_getfloat(box, gensym("percentage"));
    }
    static vyr_rect rect(vyr_object* box) {
        vyr_rect r{};
        object_attr_get_rect(box, gensym("patching_rect"), &r);
        return r;
    }
    static void resize(vyr_object* box, vyr_rect r) {
        object_attr_set_rect(box, gensym("patching_rect"), &r);
    }

    void mouse(vyr_object* box, vyr::box::MouseKind kind, double x, double y, long modifiers = 0,
               double dx = 0, double dy = 0) {
        EXPECT_EQ(vyr::box::deliver_mouse(box, kind, {x, y}, modifiers, dx, dy), "");
    }

    // The box painted alone into a PNG, read back.
    box_pixels::image snapshot(vyr_object* box) {
        static int serial = 0;
        std::string path = ::testing::TempDir() + "widgets_" + std::to_string(getpid()) + "_" +
                           std::to_string(++serial) + ".png";
        EXPECT_EQ(vyr::box::snapshot_box(box, path), "");
        box_pixels::image png(path);
        unlink(path.c_str());
        return png;
    }
};

} // namespace widgets_test
