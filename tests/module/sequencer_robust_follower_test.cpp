// The robust follower: which score note each played note is answered with, for the mistakes a
// performer makes; the follower attribute; the accompaniment around an answer.
#include "sequencer_fixture.h"

#include "../../host/files/patcher_file.h"
#include "../../host/memory/fault_injection.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// A score note: its absolute time, pitch and channel. Recorded with its index in X1, so that
// an answer names its note.
struct note_at {
    int time;
    int pitch;
    int channel = 1;
};

// A played note-on at an absolute time.
struct played_at {
    int time;
    int pitch;
};

// Two bars of four: C D E F | G A B C, a quarter every 250 ms.
const std::vector<note_at> scale_score = {{0, 60},    {250, 62},  {500, 64},  {750, 65},
                                          {1000, 67}, {1250, 69}, {1500, 71}, {1750, 72}};

// Four bars of four notes, each bar of other pitches.
const std::vector<note_at> four_bars = {
    {0, 60},    {250, 62},  {500, 64},  {750, 65},  {1000, 67}, {1250, 69}, {1500, 71}, {1750, 72},
    {2000, 74}, {2250, 76}, {2500, 77}, {2750, 79}, {3000, 81}, {3250, 83}, {3500, 84}, {3750, 86}};

class RobustFollower : public SequencerTest {
  protected:
    void record_score(const std::vector<note_at>& score) {
        std::vector<std::string> lines;
        int previous = 0;
        for (size_t i = 0; i < score.size(); ++i) {
            lines.push_back(std::to_string(score[i].time - previous) + " " +
                            std::to_string(score[i].pitch) + " 100 100 " +
                            std::to_string(score[i].channel) + " 1 " + std::to_string(i));
            previous = score[i].time;
        }
        record(lines);
    }

    // Plays the notes at their times (from now) and gives, for each, the X1 of the channel-1
    // note it was answered with, or -1.
    std::vector<int> answers(const std::vector<played_at>& notes) {
        std::vector<int> got;
        const double start = h.host().now();
        for (const played_at& n : notes) {
            const double due = start + n.time;
            if (due > h.host().now()) h.host().advance(due - h.host().now());
            send("list 0 " + std::to_string(n.pitch) + " 100");
            int answer = -1;
            for (const std::string& t : played()) {
                // "pitch/vel/dur/chan/track/x1/x2"
                std::vector<std::string> v;
                for (size_t a = 0, b; a <= t.size(); a = b + 1) {
                    b = t.find('/', a);
                    if (b == std::string::npos) b = t.size();
                    v.push_back(t.substr(a, b - a));
                }
                if (v.size() == 7 && v[3] == "1") answer = std::stoi(v[5]);
            }
            got.push_back(answer);
        }
        return got;
    }
};

struct follow_case {
    const char* name;
    const std::vector<note_at>* score;
    std::vector<played_at> played;
    std::vector<int> expected; // the score note each played note is answered with, -1 none
    bool octave_equivalence = false;
    const char* params = "params"; // the stored follower's look-ahead, window and octaves
};

} // namespace

TEST_F(RobustFollower, EachPlayedNoteIsAnsweredWithItsScoreNote) {
    const std::vector<note_at> chords = {{0, 60},   {0, 64},   {0, 67},    {500, 62},
                                         {500, 65}, {500, 69}, {1000, 64}, {1000, 72}};
    const std::vector<note_at> repeated_pitches = {{0, 67},    {300, 69},  {600, 67},
                                                   {900, 65},  {1200, 64}, {1500, 60},
                                                   {1800, 67}, {2100, 69}, {2400, 67}};
    const std::vector<follow_case> cases = {
        {"clean", &scale_score, {{0, 60}, {250, 62}, {500, 64}, {750, 65}}, {0, 1, 2, 3}},
        {"a wrong note moves the place on without a melody note",
         &scale_score,
         {{0, 60}, {250, 62}, {500, 63}, {750, 65}, {1000, 67}},
         {0, 1, -1, 3, 4}},
        {"a missing note is passed and never sent",
         &scale_score,
         {{0, 60}, {250, 62}, {750, 65}, {1000, 67}, {1250, 69}},
         {0, 1, 3, 4, 5}},
        {"the note in time after two missing notes is answered",
         &scale_score,
         {{0, 60}, {750, 65}, {1000, 67}},
         {0, 3, 4}},
        {"the note in time after three missing notes is answered",
         &scale_score,
         {{0, 60}, {250, 62}, {1250, 69}, {1500, 71}},
         {0, 1, 5, 6}},
        {"the stored follower's look-ahead and window of none do not bind it",
         &scale_score,
         {{0, 60}, {500, 64}, {750, 65}},
         {0, 2, 3},
         false,
         "params 0 0 0"},
        {"an extra note sends nothing and keeps the place",
         &scale_score,
         {{0, 60}, {250, 62}, {370, 66}, {500, 64}, {750, 65}},
         {0, 1, -1, 2, 3}},
        {"an extra note of a pitch just ahead is told by its time",
         &scale_score,
         {{0, 60}, {250, 62}, {300, 65}, {500, 64}, {750, 65}},
         {0, 1, -1, 2, 3}},
        {"a chord comes in any order",
         &chords,
         {{0, 67}, {12, 60}, {20, 64}, {500, 69}, {505, 62}, {520, 65}, {1000, 72}, {1010, 64}},
         {2, 0, 1, 5, 3, 4, 7, 6}},
        {"a slower tempo is followed",
         &scale_score,
         {{0, 60}, {250, 62}, {600, 64}, {1000, 65}, {1450, 67}, {1950, 69}, {2450, 71}},
         {0, 1, 2, 3, 4, 5, 6}},
        {"the note after a pause is still the one expected",
         &scale_score,
         {{0, 60}, {250, 62}, {500, 64}, {2500, 65}, {2750, 67}, {3000, 69}},
         {0, 1, 2, 3, 4, 5}},
        {"time tells which of two equal pitches a note is, under a tempo",
         &repeated_pitches,
         {{0, 67}, {330, 69}, {660, 67}, {990, 65}, {1320, 64}, {1650, 60}, {2310, 69}, {2640, 67}},
         {0, 1, 2, 3, 4, 5, 7, 8}},
        // One played note cannot tell a skipped or repeated bar from a wrong note played on the
        // beat: the first note after the jump is taken as extra, the second one answered.
        {"a skipped bar is caught up",
         &four_bars,
         {{0, 60},
          {250, 62},
          {500, 64},
          {750, 65},
          {1000, 74},
          {1250, 76},
          {1500, 77},
          {1750, 79},
          {2000, 81}},
         {0, 1, 2, 3, -1, 9, 10, 11, 12}},
        {"a repeated bar is followed back",
         &four_bars,
         {{0, 60},
          {250, 62},
          {500, 64},
          {750, 65},
          {1000, 67},
          {1250, 69},
          {1500, 71},
          {1750, 72},
          {2000, 67},
          {2250, 69},
          {2500, 71},
          {2750, 72},
          {3000, 74},
          {3250, 76}},
         {0, 1, 2, 3, 4, 5, 6, 7, -1, 5, 6, 7, 8, 9}},
        {"an octave away is an extra note without octave equivalence",
         &scale_score,
         {{0, 60}, {250, 74}, {500, 64}},
         {0, -1, 2}},
        {"an octave away is the note with octave equivalence",
         &scale_score,
         {{0, 60}, {250, 74}, {500, 52}},
         {0, 1, 2},
         true},
    };
    for (const follow_case& c : cases) {
        SCOPED_TRACE(c.name);
        send("clear");
        record_score(*c.score);
        send("follower robust");
        send(c.octave_equivalence ? "params 2 150 1" : c.params);
        send("follow 0");
        EXPECT_EQ(answers(c.played), c.expected);
    }
}

TEST_F(RobustFollower, AJumpBeyondTheWindowIsFoundInTheWholeScore) {
    // Sixty notes of sixty pitches; the player jumps from the fifth to the fifty-first, further
    // than the window of jumps reaches.
    std::vector<note_at> long_score;
    for (int i = 0; i < 60; ++i)
        long_score.push_back({i * 250, 30 + (i * 37) % 61});
    record_score(long_score);
    send("follower robust");
    send("follow 0");
    std::vector<played_at> notes;
    for (int i : {0, 1, 2, 3, 4, 50, 51, 52, 53, 54})
        notes.push_back({static_cast<int>(notes.size()) * 250, long_score[size_t(i)].pitch});
    EXPECT_EQ(answers(notes), (std::vector<int>{0, 1, 2, 3, 4, -1, -1, -1, 53, 54}));
}

TEST_F(RobustFollower, WithoutMemoryForItsStateTheLookaheadOneAnswers) {
    record_score(scale_score);
    send("follower robust");
    send("follow 0");
    h.take_console();
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::sysmem_newptr, 1);
    EXPECT_EQ(answers({{0, 60}}), (std::vector<int>{0}));
    vyr::faults::reset();
    EXPECT_EQ(h.take_console(),
              (std::vector<std::string>{"scrivlet: error: follower: out of memory; following with "
                                        "lookahead"}));
    EXPECT_EQ(answers({{250, 62}, {500, 63}, {750, 65}}), (std::vector<int>{1, -1, 3}));
}

TEST_F(RobustFollower, AccompanimentOfTheSameTimeGoesOutWithTheNote) {
    // The bass stored just after the melody note of its time, and one at the next note.
    record_score({{0, 60}, {0, 36, 2}, {500, 64}, {500, 43, 2}, {1000, 67}});
    send("follower robust");
    send("follow 0");
    send("list 0 60 100");
    EXPECT_EQ(played(), (std::vector<std::string>{"36/100/100/2/1/1/0", "60/100/100/1/1/0/0"}));
    // A missed note's accompaniment is passed on at the next answer, the note itself never.
    h.host().advance(1000);
    send("list 0 67 100");
    EXPECT_EQ(played(), (std::vector<std::string>{"43/100/100/2/1/3/0", "67/100/100/1/1/4/0"}));
}

TEST_F(RobustFollower, NoteOffsSendTheAnswersWithVelocityZero) {
    record_score({{0, 60}, {0, 64}, {500, 67}});
    send("follower robust");
    send("follow 0");
    send("list 0 64 100");
    send("list 0 60 100");
    played();
    send("list 0 60 0");
    send("list 0 64 0");
    send("list 0 61 0"); // answers nothing
    EXPECT_EQ(played(), (std::vector<std::string>{"60/0/100/1/1/0/0", "64/0/100/1/1/1/0"}));
    EXPECT_EQ(seq->pending_count, 0);
}

TEST_F(RobustFollower, FollowingAtAnIndexStartsThere) {
    record_score(scale_score);
    send("follower robust");
    send("follow 4");
    EXPECT_EQ(answers({{0, 67}, {250, 69}}), (std::vector<int>{4, 5}));
    send("followat 65 100 1");
    EXPECT_EQ(answers({{0, 67}}), (std::vector<int>{4}));
}

TEST_F(RobustFollower, AnEditedScoreIsFollowedAsItIsNow) {
    record_score(scale_score);
    send("follower robust");
    send("follow 0");
    EXPECT_EQ(answers({{0, 60}}), (std::vector<int>{0}));
    // Removing the next two notes from the score while following.
    auto* second = static_cast<seq_event*>(linklist_getindex(seq->events, 1));
    auto* third = static_cast<seq_event*>(linklist_getindex(seq->events, 2));
    auto remove =
        harness::module_harness::method<event_list_removeevent_fn>(seq->shared_list, "removeevent");
    ASSERT_EQ(remove(seq->shared_list, second), 0);
    ASSERT_EQ(remove(seq->shared_list, third), 0);
    EXPECT_EQ(answers({{750, 65}}), (std::vector<int>{3}));
}

TEST_F(RobustFollower, TheAttributeChoosesTheFollowerAndRefusesOtherNames) {
    EXPECT_EQ(seq->follower, follower_kind::lookahead);
    sequencer* robust = make("band @follower robust");
    ASSERT_NE(robust, nullptr);
    EXPECT_EQ(robust->follower, follower_kind::robust);
    EXPECT_STREQ(robust->name->s_name, "band");
    sequencer* unnamed = make("@follower robust");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->follower, follower_kind::robust);
    EXPECT_NE(unnamed->name->s_name[0], '@');
    h.take_console();
    send_to(robust, "follower hmm");
    EXPECT_EQ(robust->follower, follower_kind::robust);
    std::vector<std::string> console = h.take_console();
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.front(), "scrivlet: error: follower: expects lookahead or robust");
    send_to(robust, "follower lookahead");
    EXPECT_EQ(robust->follower, follower_kind::lookahead);
}

TEST_F(RobustFollower, TheLookaheadFollowerIsUnchangedAfterARobustOne) {
    // The stored follower's answers after a skip: it takes the later note and keeps the
    // skipped one waiting, also once the robust one has followed before it.
    record_score(scale_score);
    send("follower robust");
    send("follow 0");
    answers({{0, 60}, {250, 62}});
    send("follower lookahead");
    send("follow 0");
    EXPECT_EQ(answers({{0, 60}, {250, 64}, {500, 62}}), (std::vector<int>{0, 2, 1}));
}

TEST_F(RobustFollower, ThePatchKeepsTheRobustFollowerAndAFileKeepsTheSequenceAlone) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("robust_follower_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto first_line = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        std::getline(in, line); // a patch starts with its own header
        return line;
    };
    sequencer* band = make("band @follower robust");
    send_to(band, "record");
    send_to(band, "list 0 60 100 100 1");
    send_to(band, "stop");
    sequencer* plain = make("plain");
    send_to(band, "writevyr " + (dir / "band.txt").string());
    EXPECT_EQ(first_line(dir / "band.txt"), "#X setparam 0 Time 0 0 999999 0 1000 200 0;");
    std::ifstream written(dir / "band.txt");
    std::string header;
    std::getline(written, header);
    EXPECT_EQ(header, "#N scrivlet band;");

    const std::string patch = (dir / "band.vyr").string();
    ASSERT_EQ(vyr::files::save_patch(patch), "");
    std::ifstream saved(patch);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("#N scrivlet band @follower robust @varname"), std::string::npos);
    EXPECT_NE(text.str().find("#N scrivlet plain @varname"), std::string::npos);

    // Loaded again, the box follows with the robust follower and keeps its score.
    (void)plain;
    vyr::patcher_clear(h.host().top_patcher());
    seq = nullptr;
    ASSERT_EQ(vyr::files::load_patch(patch), "");
    sequencer* loaded = nullptr;
    for (vyr_object* box : vyr::patcher_boxes(h.host().top_patcher()))
        if (reinterpret_cast<sequencer*>(box)->name == gensym("band"))
            loaded = reinterpret_cast<sequencer*>(box);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->follower, follower_kind::robust);
    EXPECT_EQ(linklist_getsize(loaded->events), 1);
    std::filesystem::remove_all(dir);
}
