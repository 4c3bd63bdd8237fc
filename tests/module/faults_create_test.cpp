// Making a sequencer while the allocations of operator new fail, one after another: it is
// made whole, or it is not made and an error says memory ran out; nothing it took is kept and
// no saved line can reach a sequencer that is gone.
#include <new>

#include "../../host/memory/fault_injection.h"
#include "sequencer_fixture.h"

namespace {

using CreateWithoutMemory = SequencerTest;

TEST_F(CreateWithoutMemory, ASequencerIsMadeWholeOrNotAtAllAndSaysWhy) {
    vyr_symbol* hash_x = gensym("#X");
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const std::string name = unique_name();
        const long held = vyr::faults::bytes_in_use();
        const size_t boxes = vyr::patcher_boxes(h.host().top_patcher()).size();
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        vyr_object* box = nullptr;
        std::string why; // what the caller is told, and says
        try {
            vyr::Result<vyr_object*> made = h.try_make_box("scrivlet", name);
            if (made)
                box = *made;
            else
                why = made.error();
        } catch (const std::bad_alloc&) {
            why = "out of memory"; // as vyr says it of the command
        }
        const long failures = vyr::faults::failures();
        vyr::faults::reset();
        const std::vector<std::string> console = h.take_console();
        if (box) {
            // Made: it works, alone on its shared list or saying it has none.
            auto* x = reinterpret_cast<sequencer*>(box);
            send_to(x, "record");
            send_to(x, "list 5 61 80 40 1");
            send_to(x, "stop");
            EXPECT_EQ(events(x).size(), 1u);
            if (x->shared_list) {
                EXPECT_EQ(events(x), shared(x));
            }
            object_free(box);
        } else {
            bool said = why.find("out of memory") != std::string::npos;
            for (const std::string& l : console)
                said = said || l.find("out of memory") != std::string::npos;
            EXPECT_TRUE(said) << why << testing::PrintToString(console);
            EXPECT_TRUE(!hash_x->s_thing || vyr::object_is_live(hash_x->s_thing))
                << "#X names a sequencer that is gone";
        }
        h.take_console();
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        EXPECT_EQ(vyr::patcher_boxes(h.host().top_patcher()).size(), boxes);
        if (failures == 0) break; // the creation needed fewer than n allocations
    }
}

} // namespace
