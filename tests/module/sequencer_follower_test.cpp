// Score following: the look-ahead and its time limit, skipped notes, octaves, note-offs.
#include "sequencer_fixture.h"

using Follower = SequencerTest;

namespace {
// A channel-1 score note (time difference, pitch), 100 ms long.
std::string melody(int delta, int pitch) {
    return std::to_string(delta) + " " + std::to_string(pitch) + " 100 100 1";
}
std::string accompaniment(int delta, int pitch) {
    return std::to_string(delta) + " " + std::to_string(pitch) + " 80 100 2";
}
std::string sent(int pitch, int channel = 1, int velocity = 100) {
    return std::to_string(pitch) + "/" + std::to_string(velocity) + "/100/" +
           std::to_string(channel) + "/1/0/0";
}
} // namespace

TEST_F(Follower, MatchingNoteIsSentAndTheCursorMovesPastIt) {
    record({melody(0, 60), melody(100, 62), melody(100, 64)});
    send("follow 0");
    send("list 0 60 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(60)}));
    send("list 0 62 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(62)}));
    EXPECT_EQ(seq->cursor, static_cast<seq_event*>(linklist_getindex(seq->events, 2)));
}

TEST_F(Follower, NoteBeyondTheLookAheadAndItsTimeWindowMatchesNothing) {
    // Candidates 60, 62, 64 always count; 65 starts 100 after the third (inside 150), 67 starts
    // 200 after it (outside).
    record({melody(0, 60), melody(100, 62), melody(100, 64), melody(100, 65), melody(100, 67),
            melody(100, 69)});
    send("follow 0");
    send("list 0 67 100");
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(seq->cursor, static_cast<seq_event*>(linklist_getindex(seq->events, 0)));
    // 65 lies within the window: reached, and the three passed over wait as skipped notes.
    send("list 0 65 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(65)}));
    send("list 0 62 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(62)}));
}

TEST_F(Follower, WiderLookAheadReachesFurther) {
    record({melody(0, 60), melody(100, 62), melody(100, 64), melody(100, 65), melody(100, 67),
            melody(100, 69)});
    send("params 3 150 0");
    send("follow 0");
    send("list 0 67 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(67)}));
}

TEST_F(Follower, SkippedNoteWaitsAndAccompanimentBetweenPlaysAtOnce) {
    record({melody(0, 60), accompaniment(0, 48), melody(100, 62), melody(100, 64)});
    send("follow 0");
    send("list 0 62 100");
    // 60 is passed over silently, the accompaniment 48 goes out, then the match.
    EXPECT_EQ(played(), (std::vector<std::string>{sent(48, 2, 80), sent(62)}));
    send("list 0 60 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(60)}));
}

TEST_F(Follower, SkippedNoteTooFarBehindTheLastMatchIsDropped) {
    record({melody(0, 60), melody(100, 62), melody(100, 64), melody(100, 65)});
    send("follow 0");
    send("list 0 62 100"); // 60 skipped, last match at 100
    send("list 0 65 100"); // 64 skipped; 60 is 100 behind: kept
    played();
    send("list 0 67 100"); // no match anywhere; 60 is now 300 behind 65: dropped
    send("list 0 60 100");
    EXPECT_TRUE(played().empty());
    send("list 0 64 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(64)}));
}

TEST_F(Follower, OctaveEquivalenceMatchesAnOctaveEitherWayButNotTwo) {
    for (const auto& [score, matches] :
         std::vector<std::pair<int, bool>>{{60, true}, {84, true}, {48, false}, {72, true}}) {
        sequencer* x = make(unique_name());
        h.host().set_traced(&x->ob, true);
        send_to(x, "record");
        send_to(x, "list " + melody(0, score));
        // Candidates after it, so that the time limit ends a search that finds nothing.
        for (const std::string& later :
             {melody(10000, 90), melody(0, 91), melody(0, 92), melody(10000, 93)})
            send_to(x, "list " + later);
        send_to(x, "params 2 150 1");
        send_to(x, "follow 0");
        out.clear();
        send_to(x, "list 0 72 100");
        SCOPED_TRACE(score);
        if (matches)
            EXPECT_EQ(played(), (std::vector<std::string>{sent(score)}));
        else
            EXPECT_TRUE(played().empty());
    }
}

TEST_F(Follower, UnmatchedNoteNearTheEndTakesTheLastEventExamined) {
    // Fewer candidates than the look-ahead are left, so no time limit is ever set: the search
    // runs off the end and the last event counts as the match.
    record({melody(0, 60), melody(100, 62), accompaniment(100, 40)});
    send("follow 0");
    send("list 0 70 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(40, 2, 80)}));
    EXPECT_EQ(seq->cursor, nullptr);
    EXPECT_EQ(seq->mode, transport_mode::following);
    // The two channel-1 notes passed over can still be played.
    send("list 0 62 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(62)}));
}

TEST_F(Follower, ALongRunOfAccompanimentPassedOverPlaysWholeAndInOrder) {
    // 150 accompaniment notes between two melody notes: more than the follower keeps at hand
    // while it searches, with a match after them and, the second time, none before the end.
    for (bool match : {true, false}) {
        std::vector<std::string> score{melody(0, 60)};
        std::vector<std::string> expected;
        for (int k = 0; k < 150; ++k) {
            score.push_back(accompaniment(k ? 1 : 0, 30 + k % 40));
            expected.push_back(sent(30 + k % 40, 2, 80));
        }
        if (match) {
            score.push_back(melody(100, 62));
            expected.push_back(sent(62));
        }
        record(score);
        send("follow 0");
        send("list 0 " + std::string(match ? "62" : "70") + " 100");
        EXPECT_EQ(played(), expected) << (match ? "a match" : "the end");
        EXPECT_EQ(seq->cursor, nullptr);
        // The melody note passed over waits, and can still be played.
        send("list 0 60 100");
        EXPECT_EQ(played(), std::vector<std::string>{sent(60)});
    }
}

TEST_F(Follower, NoteOffSendsTheMatchedNoteWithVelocityZeroAndAtMostSixteenWait) {
    std::vector<std::string> score;
    for (int k = 0; k < 18; ++k)
        score.push_back(melody(k ? 100 : 0, 50 + k));
    record(score);
    send("follow 0");
    for (int k = 0; k < 18; ++k)
        send("list 0 " + std::to_string(50 + k) + " 100");
    EXPECT_EQ(played().size(), 18u);
    EXPECT_EQ(seq->pending_count, 16);
    for (int k = 0; k < 18; ++k)
        send("list 0 " + std::to_string(50 + k) + " 0");
    std::vector<std::string> offs;
    for (int k = 0; k < 16; ++k)
        offs.push_back(sent(50 + k, 1, 0));
    EXPECT_EQ(played(), offs);
    EXPECT_EQ(seq->pending_count, 0);
}

TEST_F(Follower, FollowOutOfRangeAndFollowatNotFoundStayIdle) {
    record({melody(0, 60), melody(100, 62)});
    send("follow 5");
    send("followat 61 100 1");
    send("followat 62 100 1"); // found, but nothing follows it
    EXPECT_EQ(h.take_console(), (std::vector<std::string>{"scrivlet: follow: out of range",
                                                          "scrivlet: note not found"}));
    EXPECT_EQ(seq->mode, transport_mode::idle);
    send("followat 60 100 1");
    EXPECT_EQ(seq->mode, transport_mode::following);
    send("list 0 62 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(62)}));
}

TEST_F(Follower, ResetFromInsideAnAccompanimentOutputEndsTheStepSafely) {
    record({melody(0, 60), accompaniment(0, 48), accompaniment(0, 49), melody(100, 62)});
    send("follow 0");
    h.host().set_trace_hook(
        [&](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> a) {
            out.push_back(std::to_string(outlet) + " " + vyr::atoms_text(a));
            if (outlet == EV_PITCH) send("clear");
        });
    send("list 0 62 100");
    EXPECT_EQ(played(), (std::vector<std::string>{sent(48, 2, 80)}));
    EXPECT_TRUE(events().empty());
}

TEST_F(Follower, NoteOffOfAnOctaveMatchLetsItsScoreNoteGoAndPrefersTheSamePitch) {
    record({melody(0, 60), melody(100, 72), melody(100, 50), melody(100, 51), melody(100, 52),
            melody(10000, 53)});
    send("params 2 150 1");
    send("follow 0");
    send("list 0 72 100"); // matches 60 an octave down
    send("list 0 72 100"); // matches 72 itself
    played();
    send("list 0 72 0");
    EXPECT_EQ(played(), std::vector<std::string>{sent(72, 1, 0)});
    send("list 0 72 0");
    EXPECT_EQ(played(), std::vector<std::string>{sent(60, 1, 0)});
    EXPECT_EQ(seq->pending_count, 0);
}
