// Creation by name, the event store, recording, and the shared list kept in step both ways.
#include "sequencer_fixture.h"

using Store = SequencerTest;

namespace {
// The arguments stand in parameter order, time first and x2 last, so a position here is also the
// index an edit or a mute uses. The defaults are what an event shows when its list stops after the
// duration: channel 1, track 1, both extras 0.
values v(int32_t time, int32_t pitch, int32_t vel, int32_t dur, int32_t chan = 1, int32_t track = 1,
         int32_t x1 = 0, int32_t x2 = 0) {
    return {time, pitch, vel, dur, chan, track, x1, x2};
}
} // namespace

TEST_F(Store, SecondSequencerOfANameIsRefusedItAndWorksUnderAUniqueOne) {
    const std::string name = unique_name();
    sequencer* first = make(name);
    ASSERT_NE(first, nullptr);
    // Empties the console so that the comparison below sees just what the second creation prints.
    h.take_console();
    sequencer* second = make(name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(h.take_console(),
              std::vector<std::string>{"scrivlet: error: scrivlet: " + name + ": already exists"});
    EXPECT_STREQ(first->name->s_name, name.c_str());
    EXPECT_STRNE(second->name->s_name, name.c_str());
    // A separate list matters as much as a separate name: with one list between them, recording
    // into the second would also show up in the first.
    EXPECT_NE(second->shared_list, first->shared_list);
    // What is bound to the name is the shared list's object, not the sequencer itself.
    EXPECT_EQ(harness::module_harness::bound(second->name->s_name), &second->shared_list->ob);
    send_to(second, "record");
    send_to(second, "list 0 60 100 100");
    EXPECT_EQ(events(second).size(), 1u);
    EXPECT_TRUE(events(first).empty());
    EXPECT_EQ(shared(second), events(second));
}

// A bare "@name" has no value after it, so it must count as no name and not become the literal
// name "@name". Both cases end with the list carrying the same symbol as its sequencer.
TEST_F(Store, NoNameOrTheNameKeywordGivesAFreshNameAndList) {
    for (const char* args : {"", "@name"}) {
        sequencer* x = make(args);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->shared_list, nullptr);
        EXPECT_STRNE(x->name->s_name, "");
        EXPECT_STRNE(x->name->s_name, "@name");
        EXPECT_EQ(x->shared_list->name, x->name);
    }
    EXPECT_TRUE(h.take_console().empty());
}

TEST_F(Store, FreedSequencerTakesItsListAndLeavesItsNameFree) {
    const std::string name = unique_name();
    sequencer* x = make(name);
    h.free(&x->ob);
    // The lookup by name has to come back empty before the second creation, or that one would be
    // refused the name and given a unique one.
    EXPECT_EQ(harness::module_harness::bound(name.c_str()), nullptr);
    sequencer* again = make(name);
    EXPECT_STREQ(again->name->s_name, name.c_str());
    EXPECT_TRUE(h.take_console().empty());
}

// The velocity 0 makes the second list a note-off. It arrives 500 after the note-on of the same
// pitch, so it fills in 500 as that event's duration and adds no event of its own.
TEST_F(Store, RecordedNoteOffGivesTheDurationInBothLists) {
    send("record");
    send("list 0 60 100");
    send("list 500 60 0");
    EXPECT_EQ(events(), std::vector<values>{v(0, 60, 100, 500)});
    EXPECT_EQ(shared(), events());
}

// A duration in the list closes the event at once, so it is not put among the pending notes. The
// later note-off for pitch 62 then finds nothing to complete and must not shorten the 300.
TEST_F(Store, RecordedEventWithADurationIsCompleteAndWaitsForNothing) {
    send("record");
    send("list 100 62 90 300 2");
    send("list 50 62 0"); // no note waits: ignored
    EXPECT_EQ(events(), std::vector<values>{v(100, 62, 90, 300, 2)});
    EXPECT_EQ(seq->pending_head, nullptr);
    EXPECT_EQ(shared(), events());
}

TEST_F(Store, RecordingCountsNegativeTimesAsZeroAndSkipsFloats) {
    send("record");
    send("list 100 60 100 50");
    send("-20");                // a note-on with the current values at 100 (no duration received)
    send("list 10 61.5 90 40"); // the float pitch is skipped: pitch stays 60
    send("list 2.5 70 90 40");  // a float time triggers nothing
    // Times add up from the deltas: 100, then 100 + 0 because -20 counts as 0, then 100 + 10 =
    // 110. In the third list the velocity 90 and duration 40 are taken although the pitch between
    // them is skipped.
    EXPECT_EQ(events(),
              (std::vector<values>{v(100, 60, 100, 50), v(100, 60, 100, 50), v(110, 60, 90, 40)}));
}

TEST_F(Store, RestoreStartsRecordingAndInputWhileLoadingIsIgnored) {
    record({"0 60 100 100"});
    // Sets the flag by hand to put the sequencer in its loading state. Both forms of input, a list
    // and a single inlet, must then leave no trace, which is why the received mark of the pitch is
    // checked too.
    seq->loading = 1;
    send("list 0 61 100 100");
    send("in1 70");
    EXPECT_EQ(seq->params[EV_PITCH].received, 0);
    send("restore");
    EXPECT_EQ(seq->loading, 0);
    EXPECT_EQ(seq->mode, transport_mode::recording);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(shared().empty());
    // The first delta gives 100, not 100 plus something left from the earlier recording, so
    // restore also starts the recording time again at zero. The delta 0 after it lands on the same
    // 100.
    send("list 100 64 90 250");
    send("list 0 65 90 250");
    EXPECT_EQ(events(), (std::vector<values>{v(100, 64, 90, 250), v(100, 65, 90, 250)}));
}

TEST_F(Store, DelayMovesTheWholeSequenceInBothLists) {
    send("delay 500"); // empty: nothing
    // Recorded times are deltas, so the events stand at 1200 and 1500. The delay names the new
    // time of the first event, not an amount to add: everything moves by 500 - 1200 = -700, giving
    // 500 and 800.
    record({"1200 60 100 100", "300 62 100 100"});
    send("delay 500");
    EXPECT_EQ(events(), (std::vector<values>{v(500, 60, 100, 100), v(800, 62, 100, 100)}));
    EXPECT_EQ(shared(), events());
    // The first event would just fit at the largest 32-bit time, but the second, 300 later, would
    // overflow. The whole move is refused with one console line, and the first event stays at 500.
    send("delay 2147483647");
    EXPECT_EQ(events()[0][EV_TIME], 500);
    EXPECT_EQ(h.take_console().size(), 1u);
}

TEST_F(Store, DumpPrintsBothListsBetweenTheirFramingLines) {
    send("dump");
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: starting -- dumping internal event list",
                                        "scrivlet: completed -- dumping internal event list",
                                        "scrivlet: starting -- dumping external event list",
                                        "scrivlet: completed -- dumping external event list"}));
    record({"5 60 100 100 2 3 4 5"});
    send("dump");
    const std::string line = "EVENT time:5 pit:60 vel:100 dur:100 chan:2 track:3 x1:4 x2:5";
    const std::vector<std::string> lines = h.take_console();
    // Four framing lines and one event line for each list, so the event lines are at index 1 and
    // 4.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "scrivlet: " + line);
    // The shared list's lines are its own, not the sequencer's.
    EXPECT_EQ(lines[4], "scrivleteventlist: " + line);
}

TEST_F(Store, TimeEditFromTheSharedListMovesTheEventWhereAStableSortWould) {
    // As deltas these give 60 and 61 at time 100, and 62 and 63 at time 200.
    record({"100 60 100 100", "0 61 100 100", "100 62 100 100", "0 63 100 100"});
    auto modify = harness::module_harness::method<event_list_modifyeventvalue_fn>(
        seq->shared_list, "modifyeventvalue");
    // The event is named by the sequencer's own pointer, though the edit goes in through the
    // shared list. Moving 63 from 200 to 100 gives the order 60, 61, 63, 62.
    auto* e63 = static_cast<seq_event*>(linklist_getindex(seq->events, 3));
    ASSERT_EQ(modify(seq->shared_list, e63, EV_TIME, 100), 0);
    // Among the events at 100 it keeps its place after them.
    EXPECT_EQ(events()[2][EV_PITCH], 63);
    auto* e60 = static_cast<seq_event*>(linklist_getindex(seq->events, 0));
    ASSERT_EQ(modify(seq->shared_list, e60, EV_TIME, 100), 0);
    // It was before the others at 100 and stays before them.
    EXPECT_EQ(events()[0][EV_PITCH], 60);
    // The same pointer still names the event after earlier edits: a move changes its place in the
    // list, not its identity. At 300 it is later than 62 at 200 and becomes the last.
    ASSERT_EQ(modify(seq->shared_list, e60, EV_TIME, 300), 0);
    EXPECT_EQ(events()[3][EV_PITCH], 60);
    // An edit of something other than the time leaves the order alone.
    ASSERT_EQ(modify(seq->shared_list, e60, EV_VEL, 30), 0);
    EXPECT_EQ(events()[3], v(300, 60, 30, 100));
    EXPECT_EQ(shared(), events());
}

TEST_F(Store, ModifyOfAnUnknownEventOrAnIndexOutsideTheParametersChangesNothing) {
    record({"0 60 100 100"});
    using notify_fn = vyr_err (*)(sequencer*, vyr_symbol*, vyr_symbol*, void*, void*);
    // Calls the notification handler directly, so that records with bad contents can be handed to
    // it.
    auto notify = harness::module_harness::method<notify_fn>(seq, "notify");
    auto* e = static_cast<seq_event*>(linklist_getindex(seq->events, 0));
    seq_event stranger{};
    vyr_symbol* modify = gensym("event.modify");
    // Valid indices run from 0 to 7, so 8 and -1 lie just outside on either side. The third record
    // has a good index but an event that is not in the sequence, and that event must not be
    // written either.
    for (modify_record m :
         {modify_record{e, 8, 5}, modify_record{e, -1, 5}, modify_record{&stranger, 1, 5}})
        notify(seq, gensym("scrivleteventlist"), modify, seq->shared_list, &m);
    notify(seq, gensym("scrivleteventlist"), modify, seq->shared_list, nullptr);
    EXPECT_EQ(events(), std::vector<values>{v(0, 60, 100, 100)});
    EXPECT_EQ(stranger.v[1], 0);
}

TEST_F(Store, PendingCloneIsAdoptedWithItsOwnValues) {
    auto clone =
        harness::module_harness::method<event_list_cloneevent_fn>(seq->shared_list, "cloneevent");
    const double image[EV_COUNT] = {250, 67, 90, 120, 3, 2, 7, 8};
    // Starts as a non-null dummy, so the later comparison with the sequencer's event proves that
    // the call replaced it.
    void* slot = reinterpret_cast<void*>(1);
    // The final 1 asks for adoption: the sequencer makes its own event from the eight values, and
    // its pointer comes back through the slot.
    ASSERT_EQ(clone(seq->shared_list, image, &slot, 1), 0);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0], v(250, 67, 90, 120, 3, 2, 7, 8));
    EXPECT_EQ(slot, linklist_getindex(seq->events, 0));
    EXPECT_EQ(shared(), events());
}

TEST_F(Store, CompletedHangingNoteIsNotTakenForANewEvent) {
    auto clone =
        harness::module_harness::method<event_list_cloneevent_fn>(seq->shared_list, "cloneevent");
    auto hanging = harness::module_harness::method<event_list_gethangingnote_fn>(seq->shared_list,
                                                                                 "gethangingnote");
    // The duration -1 marks a note still waiting for its end.
    const double image[EV_COUNT] = {0, 60, 90, -1, 1, 1, 0, 0};
    void* id = nullptr;
    ASSERT_EQ(clone(seq->shared_list, image, &id, 0), 0);
    const size_t before = events().size();
    void* slot = nullptr;
    ASSERT_EQ(hanging(seq->shared_list, 60, &slot), 0);
    // The result is the address of the caller's id variable, not its value, so the caller gets
    // back the very slot it gave when cloning. The unchanged count shows that the sequencer did
    // not add an event along the way.
    EXPECT_EQ(slot, static_cast<void*>(&id));
    EXPECT_EQ(events().size(), before);
}

TEST_F(Store, ClearAlsoEmptiesTheMuteList) {
    record({"0 60 100 100 1 3"});
    send("mute 5 3 1");
    // The same entry twice counts twice: one unmute takes away one of them and track 3 stays
    // muted, so just the time leaves. The second unmute lets the event's values out again.
    send("mute 5 3 1");
    send("unmute 5 3");
    send("nth 0");
    EXPECT_EQ(played(), (std::vector<std::string>{"T0"}));
    send("unmute 5 3");
    send("nth 0");
    EXPECT_EQ(played().size(), 2u);
    send("mute 5 3 1");
    send("clear");
    EXPECT_EQ(seq->mute_list, nullptr);
}

TEST_F(Store, CloneMadeWithoutAdoptionBelongsToItsCallerAndGivesNoPlaceholderEvent) {
    auto clone =
        harness::module_harness::method<event_list_cloneevent_fn>(seq->shared_list, "cloneevent");
    const double image[EV_COUNT] = {250, 67, 90, 120, 3, 2, 7, 8};
    void* slot = nullptr;
    // With 0 as the last argument nothing is adopted. The clone is in the shared list alone, so
    // this is a case where the two lists are meant to differ, and the slot stays null.
    ASSERT_EQ(clone(seq->shared_list, image, &slot, 0), 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(shared(), std::vector<values>{v(250, 67, 90, 120, 3, 2, 7, 8)});
}
