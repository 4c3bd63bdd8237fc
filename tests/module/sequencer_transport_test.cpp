// Playback paced from outside, and what happens when the patch answers from inside an output.
#include "sequencer_fixture.h"

using Transport = SequencerTest;

TEST_F(Transport, ValuesLeaveRightToLeftAndTheTimeLast) {
    // Each parameter has a different outlet, numbered by its index, so the trace shows the order
    // directly: x2 at outlet 7 first, the time at outlet 0 last. A receiver that acts on the time
    // then already has the other values.
    record({"0 60 100 100 1 2 3 4"});
    send("nth 0");
    EXPECT_EQ(out, (std::vector<std::string>{"7 4", "6 3", "5 2", "4 1", "3 100", "2 100", "1 60",
                                             "0 0"}));
}

TEST_F(Transport, NextFromInsideAnOutputIsRetriedOneMillisecondLater) {
    record({"0 60 100 100", "250 62 100 100"});
    send("start");
    // The hook also runs for the second event's pitch. Without this flag it would send another
    // "next" from there.
    bool answered = false;
    h.host().set_trace_hook(
        [&](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> a) {
            out.push_back(std::to_string(outlet) + " " + vyr::atoms_text(a));
            if (outlet == EV_PITCH && !answered) {
                answered = true;
                send("next"); // as a patch wired back into the left inlet would
            }
        });
    send("next");
    // The "next" arrives while the pitch is going out, before the time. The running step still
    // finishes with its own T250, and nothing of the second event is mixed into it. The leading T0
    // comes from "start".
    EXPECT_EQ(played(), (std::vector<std::string>{"T0", "60/100/100/1/1/0/0", "T250"}));
    // The refused step is held for one millisecond, so it must play as soon as the clock moves by
    // that much, without another message from outside.
    h.host().advance(1);
    EXPECT_EQ(played(), (std::vector<std::string>{"62/100/100/1/1/0/0", "T-1"}));
    EXPECT_EQ(seq->mode, transport_mode::idle);
}

TEST_F(Transport, ClearFromInsideAnOutputEndsTheStepWithoutTouchingFreedEvents) {
    record({"0 60 100 100", "250 62 100 100"});
    send("start");
    h.host().set_trace_hook(
        [&](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> a) {
            out.push_back(std::to_string(outlet) + " " + vyr::atoms_text(a));
            // At the velocity, the pitch and the time have still to leave. The pitch goes out
            // although its event is gone, but T250 does not, since there is no next event left to
            // wait for.
            if (outlet == EV_VEL) send("clear");
        });
    send("next");
    // The event's values still go out whole, then nothing more: the sequence is gone.
    EXPECT_EQ(played(), (std::vector<std::string>{"T0", "60/100/100/1/1/0/0"}));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(seq->cursor, nullptr);
}

TEST_F(Transport, RemovingTheCursorEventThroughTheSharedListMovesTheCursorOn) {
    record({"0 60 100 100", "250 62 100 100", "250 64 100 100"});
    send("start");
    send("next");
    // Throws away the output so far, so that the last check sees just the step after the removal.
    played();
    // After one step the cursor stands on the event to be played next, here pitch 62.
    seq_event* second = seq->cursor;
    ASSERT_NE(second, nullptr);
    auto remove =
        harness::module_harness::method<event_list_removeevent_fn>(seq->shared_list, "removeevent");
    // Removing that event must move the cursor to its successor before the event goes, or the next
    // step would use a pointer to a removed event. The step then plays 64 and ends with T-1.
    remove(seq->shared_list, second);
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(shared().size(), 2u);
    send("next");
    EXPECT_EQ(played(), (std::vector<std::string>{"64/100/100/1/1/0/0", "T-1"}));
}

TEST_F(Transport, ANumberWhileIdlePicksAnEventAndSendsItsAbsoluteTime) {
    record({"100 60 100 100", "250 62 100 100"});
    send("1");
    // The time here is the event's place in the sequence, 100 + 250 = 350, whereas playback sends
    // the wait until the following event.
    EXPECT_EQ(played(), (std::vector<std::string>{"62/100/100/1/1/0/0", "T350"}));
    send("-5"); // counts as 0
    EXPECT_EQ(played(), (std::vector<std::string>{"60/100/100/1/1/0/0", "T100"}));
    // Unlike the plain number, "nth" does not pull a negative index up to 0: outside the sequence,
    // on either side, it sends nothing.
    send("nth 7");
    send("nth -1");
    EXPECT_TRUE(played().empty());
}

TEST_F(Transport, MuteEntryWithAnIndexOutsideTheParametersMatchesNothing) {
    record({"0 60 100 100"});
    send("mute 8 60 1");
    send("mute -1 60 1");
    send("nth 0");
    EXPECT_EQ(played(), (std::vector<std::string>{"60/100/100/1/1/0/0", "T0"}));
    // Index 1 is the pitch, so this entry does match. The muted event keeps back its values but
    // still sends its time.
    send("mute 1 60 1");
    send("nth 0");
    EXPECT_EQ(played(), (std::vector<std::string>{"T0"}));
}

TEST_F(Transport, ListMessagesWithWrongArgumentsAreRefusedAndChangeNothing) {
    record({"0 60 100 100"});
    // Each message has either a word where a number belongs or one argument too many. The checks
    // after the errors show that no mute entry, lookahead change or start of playback slipped
    // through.
    const std::vector<std::string> refused = {"mute 5 track 1", "mute 1 2 3 4",
                                              "unmute a",       "startat 60 100 1 9",
                                              "followat x",     "params 1 2 3 4"};
    for (const std::string& m : refused)
        send(m);
    std::vector<std::string> expected;
    // The error names the message's first word, which is cut out here up to the first space.
    for (const std::string& m : refused)
        expected.push_back("scrivlet: error: " + m.substr(0, m.find(' ')) + ": argument error");
    EXPECT_EQ(h.take_console(), expected);
    EXPECT_EQ(seq->mute_list, nullptr);
    EXPECT_EQ(seq->lookahead, 2);
    EXPECT_EQ(seq->mode, transport_mode::idle);
}

TEST_F(Transport, PlaybackSendsEachEventThenTheWaitUntilMinusOneAtTheEnd) {
    record({"0 60 100 100", "250 62 100 100", "750 64 100 100"});
    // "start" plays no event yet: it sends the wait until the first one, 0 here, and the pacing
    // patch answers with "next" when that time is over.
    send("start");
    EXPECT_EQ(played(), std::vector<std::string>{"T0"});
    EXPECT_EQ(seq->mode, transport_mode::playing);
    send("next");
    send("bang");
    // While playing, "bang" steps just as "next" does. The waits are the recorded deltas, 250 and
    // 750, not the absolute times 250 and 1000.
    EXPECT_EQ(played(), (std::vector<std::string>{"60/100/100/1/1/0/0", "T250",
                                                  "62/100/100/1/1/0/0", "T750"}));
    send("next");
    EXPECT_EQ(played(), (std::vector<std::string>{"64/100/100/1/1/0/0", "T-1"}));
    EXPECT_EQ(seq->mode, transport_mode::idle);
    h.take_console();
    send("next");
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(h.take_console(), std::vector<std::string>{"scrivlet: not playing"});
}

TEST_F(Transport, MutedEventSendsNothingButTheWaitStillGoesOut) {
    record({"0 60 100 100 1 1", "0 62 100 100 1 3", "100 64 100 100 1 1"});
    send("mute 5 3 1");
    send("start");
    send("next");
    send("next");
    send("next");
    // The second "next" meets the muted event on track 3 and gives T100 alone. If that wait were
    // held back too, the patch that paces playback would have nothing to answer and the sequence
    // would stop there.
    EXPECT_EQ(played(), (std::vector<std::string>{"T0", "60/100/100/1/1/0/0", "T0", "T100",
                                                  "64/100/100/1/1/0/0", "T-1"}));
}

TEST_F(Transport, StartatPlaysOnFromTheEventAfterTheLocatedNote) {
    record({"0 60 100 100", "250 62 100 100", "750 64 100 100"});
    send("startat 62 100 1");
    // The located note, 62, is not played itself. What leaves is the wait from it to its
    // successor, 750, as if it had just sounded.
    EXPECT_EQ(played(), std::vector<std::string>{"T750"});
    send("next");
    EXPECT_EQ(played(), (std::vector<std::string>{"64/100/100/1/1/0/0", "T-1"}));
    send("startat 64 100 1"); // the last event: nothing follows
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(seq->mode, transport_mode::idle);
    h.take_console();
    send("startat 61 100 1");
    EXPECT_EQ(h.take_console(), std::vector<std::string>{"scrivlet: note not found"});
    send("start");
    send("clear");
    send("start");
    // This one line also shows that "start" and "clear" were silent. After the clear there is
    // nothing to play, and "start" says so.
    EXPECT_EQ(h.take_console(), std::vector<std::string>{"scrivlet: no sequence"});
}
