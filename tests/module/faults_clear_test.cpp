// Clearing a sequence while the allocations of operator new fail, one after another: the
// sequence and its shared list stay alike and the sequencer goes on working.
#include <new>

#include "../../host/memory/fault_injection.h"
#include "sequencer_fixture.h"

namespace {

using ClearWithoutMemory = SequencerTest;

TEST_F(ClearWithoutMemory, EachFailedAllocationLeavesBothListsAlikeAndTheSequencerWorking) {
    // More events than one leaf of the lists holds, some of them hanging.
    std::vector<std::string> lines;
    for (int k = 0; k < 700; ++k)
        lines.push_back(k % 7 ? "10 " + std::to_string(40 + k % 50) + " 90 100 1"
                              : "10 " + std::to_string(40 + k % 50) + " 90");
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        send("clear");
        record(lines);
        ASSERT_GT(events().size(), 600u);
        const std::vector<vyr_atom> clear = vyr::parse_atoms("clear");
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        try {
            vyr::send_message(&seq->ob, clear);
        } catch (const std::bad_alloc&) {
        }
        const long failures = vyr::faults::failures();
        vyr::faults::reset();
        EXPECT_EQ(shared(), events());
        send("start");
        for (int k = 0; k < 3; ++k)
            send("next");
        send("dump");
        h.take_console();
        record({"5 61 80 40 1"});
        EXPECT_EQ(shared(), events());
        if (failures == 0) break; // the clear needed fewer than n allocations
    }
}

} // namespace
