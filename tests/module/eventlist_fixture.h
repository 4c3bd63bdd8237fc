// A scrivleteventlist of its own per test, a listener on it, and typed calls of its internal
// messages.
#pragma once

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eventlist/event_list.h"
#include "module_harness.h"

struct image {
    double v[EV_COUNT];
};

// An event image in parameter order: time, pitch, duration first, the rest with plain values.
inline image note(double time, double pitch, double duration, double velocity = 100,
                  double channel = 1, double track = 1, double x1 = 0, double x2 = 0) {
    return {{time, pitch, velocity, duration, channel, track, x1, x2}};
}

class EventListTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    event_list* list = nullptr;
    harness::listener* heard = nullptr;
    // What "event.modify" carried, copied while it was announced.
    std::vector<modify_record> modifies;
    // What the slot of each "event.create" held while it was announced.
    std::vector<void*> created;

    void SetUp() override {
        ASSERT_EQ(h.load_error(), "");
        static int serial = 0;
        name_ = "testlist" + std::to_string(++serial);
        list = reinterpret_cast<event_list*>(h.make_object("scrivleteventlist", "@name " + name_));
        ASSERT_NE(list, nullptr);
        heard = &h.listen_to(list);
        heard->on_notify = [this](const harness::heard& n) {
            if (n.message == "event.modify")
                modifies.push_back(*static_cast<modify_record*>(n.data));
            else if (n.message == "event.create")
                created.push_back(n.data ? *static_cast<void**>(n.data) : nullptr);
            if (also) also(n);
        };
    }

    // Runs after the recording of each notification: a test's listener behaviour.
    std::function<void(const harness::heard&)> also;

    const std::string& name() const { return name_; }

    // A slot whose address stays valid for the whole test.
    void** new_slot() { return &slots_.emplace_back(nullptr); }

    long clone(const image& im, void** slot, long pending = 0) {
        return call<event_list_cloneevent_fn>("cloneevent")(list, im.v, slot, pending);
    }
    // Clones without adoption and gives the new event's id (the slot), or null when refused.
    void* add(const image& im) {
        void** slot = new_slot();
        return clone(im, slot) == 0 ? static_cast<void*>(slot) : nullptr;
    }
    long remove(void* id) { return call<event_list_removeevent_fn>("removeevent")(list, id); }
    long modify(void* id, const image& im) {
        return call<event_list_modifyevent_fn>("modifyevent")(list, id, im.v);
    }
    long modify_value(void* id, long index, double value) {
        return call<event_list_modifyeventvalue_fn>("modifyeventvalue")(list, id, index, value);
    }
    long hanging(long pitch, void** slot) {
        return call<event_list_gethangingnote_fn>("gethangingnote")(list, pitch, slot);
    }
    // The event's values, or all NaN when the list does not know the id.
    image copy(void* id) {
        image im;
        for (double& v : im.v)
            v = std::nan("");
        call<event_list_getcopy_fn>("getcopy")(list, id, im.v);
        return im;
    }
    long copy_result(void* id) {
        image im;
        return call<event_list_getcopy_fn>("getcopy")(list, id, im.v);
    }
    long size() { return call<event_list_getsize_fn>("getsize")(list); }
    list_event* at(unsigned long position) {
        return call<event_list_getindex_fn>("getindex")(list, position);
    }
    void* id_of(const list_event* r) { return call<event_list_getid_fn>("getid")(list, r); }
    // The ids in time order.
    std::vector<void*> order() {
        std::vector<void*> ids;
        for (unsigned long i = 0; list_event* r = at(i); ++i)
            ids.push_back(id_of(r));
        return ids;
    }
    double duration() {
        double d = -12345;
        call<event_list_getduration_fn>("getduration")(list, &d);
        return d;
    }
    void* find(double time, double pitch) {
        return call<event_list_find_fn>("find")(list, &time, &pitch);
    }
    // The ids findregion appends, in order.
    std::vector<void*> region(double start, double end, double low, double high) {
        vyr_linklist* out = linklist_new();
        linklist_flags(out, VYR_LINKLIST_DONTFREE);
        long rc =
            call<event_list_findregion_fn>("findregion")(list, out, &start, &end, &low, &high);
        EXPECT_EQ(rc, 0);
        std::vector<void*> ids;
        for (long i = 0; void* id = linklist_getindex(out, i); ++i)
            ids.push_back(id);
        object_free(out);
        return ids;
    }
    long clear() { return call<event_list_clear_fn>("clear")(list); }

    template <class Fn> Fn call(const char* message) {
        Fn fn = harness::module_harness::method<Fn>(list, message);
        EXPECT_NE(fn, nullptr) << message;
        return fn;
    }

  private:
    std::string name_;
    std::deque<void*> slots_;
};
