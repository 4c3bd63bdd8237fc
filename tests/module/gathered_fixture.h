// Events handed to a sequencer in a batch must leave what adding them one by one leaves. The
// outcome holds everything a later step could tell apart: both lists in order, which list
// record names which event, the cursor, the transport, and the order in which hanging notes
// (pitches 60 to 63) would now be ended.
#pragma once

#include "files_fixture.h"

class GatheredTest : public FilesTest {
  protected:
    struct outcome {
        std::vector<values> events, shared;
        std::vector<long> identities, hanging;
        long cursor = -2;
        int32_t record_time = 0;
        transport_mode mode = transport_mode::idle;
        std::vector<std::string> console;
        bool operator==(const outcome&) const = default;
    };

    // x's outcome, with the console lines since the last look.
    outcome observe(sequencer* x) {
        outcome o;
        o.console = h.take_console();
        o.events = events(x);
        o.shared = shared(x);
        o.cursor = x->cursor ? linklist_objptr2index(x->events, x->cursor) : -1;
        o.record_time = x->record_time;
        o.mode = x->mode;
        if (!x->shared_list) return o;
        auto method = [x](const char* name) {
            return object_method_direct_getmethod(x->shared_list, gensym(name));
        };
        auto getid = vyr_function<event_list_getid_fn>(method("getid"));
        for (long i = 0; i < long(o.shared.size()); ++i) {
            auto* r =
                static_cast<list_event*>(linklist_getindex(x->shared_list->ordered_events, i));
            o.identities.push_back(linklist_objptr2index(x->events, getid(x->shared_list, r)));
        }
        auto gethangingnote = vyr_function<event_list_gethangingnote_fn>(method("gethangingnote"));
        for (long pitch = 60; pitch < 64; ++pitch) {
            void* slot = nullptr;
            while (gethangingnote(x->shared_list, pitch, &slot) == 0)
                o.hanging.push_back(linklist_objptr2index(x->events, slot));
            o.hanging.push_back(-1);
        }
        return o;
    }
};
