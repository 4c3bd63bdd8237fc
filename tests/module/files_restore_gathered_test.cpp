// A saved sequence given back by a loader (a patch being loaded, a message-list file being read)
// while nobody else hears the shared list is gathered and handed over when its lines end; sent
// as plain messages, or with another listener, it is added event by event. Both must leave the
// same sequence.
#include "gathered_fixture.h"

#include "../../host/files/patcher_file.h"
#include "../../host/memory/fault_injection.h"

#include <algorithm>
#include <random>

namespace {

// A saved sequence's lines after "restore": mostly complete events (equal times, X1 and X2,
// notes that never end), with now and then a note-on or note-off without a duration, a second
// "restore", and a "stop" before the end or none.
std::vector<std::string> tangled_lines(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines{"restore"};
    const int count = 20 + int(random() % 60);
    for (int i = 0; i < count; ++i) {
        const std::string dt = std::to_string(random() % 3 == 0 ? 0 : random() % 300);
        const std::string pitch = std::to_string(60 + random() % 4);
        switch (random() % 16) {
        case 0:
            lines.push_back(dt + " " + pitch + " 90"); // a note-on, ended by a later note-off
            break;
        case 1:
            lines.push_back(dt + " " + pitch + " 0");
            break;
        case 2:
            if (seed % 3 == 0) lines.push_back("restore");
            break;
        default: {
            const std::string dur = random() % 5 == 0 ? "-1" : std::to_string(random() % 500);
            lines.push_back(dt + " " + pitch + " " + std::to_string(1 + random() % 127) + " " +
                            dur + " " + std::to_string(1 + random() % 3) + " 1 " +
                            std::to_string(random() % 9) + " " + std::to_string(random() % 9));
        }
        }
    }
    if (seed % 2) lines.push_back("stop");
    return lines;
}

// "#X LINE;" lines, as a saved patch or message-list file holds them.
std::string as_saved(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += "#X " + l + ";\n";
    return text;
}

} // namespace

class GatheredRestoreTest : public GatheredTest {
  protected:
    // The lines sent as messages to a sequencer of its own: the event-by-event reference.
    outcome sent(const std::vector<std::string>& lines) {
        sequencer* x = make(unique_name());
        h.take_console();
        for (const std::string& l : lines)
            send_to(x, std::isdigit(static_cast<unsigned char>(l[0])) ? "list " + l : l);
        return observe(x);
    }

    // The lines as a message-list file read into a sequencer of its own.
    outcome read(const std::vector<std::string>& lines) {
        sequencer* x = make(unique_name());
        put_text("saved.txt", "#N scrivlet saved;\n" + as_saved(lines));
        h.take_console();
        send_to(x, "read saved.txt");
        h.host().drain();
        return observe(x);
    }

    std::string load_result; // what the last load answered
    // The lines in a saved patch, loaded into the top patcher; its new sequencer.
    sequencer* load(const std::vector<std::string>& lines, const std::string& after = "") {
        static int patches = 0;
        const std::string box = "loaded" + std::to_string(++patches);
        put_text("saved.vyrpatch", "#P vyrpatch 1;\n#N scrivlet " + unique_name() + " @varname " +
                                       box + ";\n" + as_saved(lines) + after);
        h.take_console();
        // Without memory the load may stop part way, and says so.
        load_result = vyr::files::load_patch((dir / "saved.vyrpatch").string());
        EXPECT_TRUE(load_result.empty() || load_result.find("out of memory") != std::string::npos)
            << load_result;
        return reinterpret_cast<sequencer*>(
            vyr::patcher_find_box(h.host().top_patcher(), gensym(box.c_str())));
    }
};

TEST_F(GatheredRestoreTest, LoadingOrReadingGivesWhatSendingTheLinesGives) {
    std::vector<std::vector<std::string>> cases = {
        // A note-on at the time of a complete event before it, ended by a note-off.
        {"restore", "0 60 100 250 1 1 0 0", "0 61 90", "50 61 0", "0 62 100 250 1 1 0 0", "stop"},
        // A note that never ends, of the pitch of a later note-off.
        {"restore", "0 60 100 -1 1 1 0 0", "10 60 100 -1 2 1 0 0", "5 60 0", "stop"},
    };
    for (unsigned seed = 1; seed <= 12; ++seed)
        cases.push_back(tangled_lines(seed));
    for (size_t seed = 0; seed < cases.size(); ++seed) {
        const std::vector<std::string>& lines = cases[seed];
        const outcome reference = sent(lines);
        ASSERT_FALSE(reference.events.empty()) << "seed " << seed;
        EXPECT_TRUE(reference.console.empty()) << "seed " << seed;
        EXPECT_EQ(reference.events, reference.shared) << "seed " << seed;

        sequencer* loaded = load(lines);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(observe(loaded), reference) << "patch, seed " << seed;

        outcome from_file = read(lines);
        // A file's sequence always ends stopped (a file cut short after "restore" too).
        EXPECT_EQ(from_file.mode, transport_mode::idle);
        from_file.mode = reference.mode;
        if (reference.mode == transport_mode::recording) from_file.record_time = 0;
        outcome reference_stopped = reference;
        if (reference.mode == transport_mode::recording) reference_stopped.record_time = 0;
        EXPECT_EQ(from_file, reference_stopped) << "file, seed " << seed;
    }
}

TEST_F(GatheredRestoreTest, WithAnotherListenerTheEventsAreAddedOneByOne) {
    const std::vector<std::string> lines = {
        "restore", "0 60 100 250 1 1 0 0", "0 61 100 -1 1 1 0 0", "100 62 100 250 1 1 3 4", "stop"};
    const outcome reference = sent(lines);
    sequencer* x = make(unique_name());
    vyr_linklist* listener = linklist_new();
    object_attach_byptr_register(listener, x->shared_list, gensym("test"));
    put_text("saved.txt", "#N scrivlet saved;\n" + as_saved(lines));
    h.take_console();
    const long before = object_listener_count(x->shared_list);
    send_to(x, "read saved.txt");
    h.host().drain();
    EXPECT_EQ(object_listener_count(x->shared_list), before);
    EXPECT_EQ(observe(x), reference);
    object_detach_byptr(listener, x->shared_list);
    object_free(listener);
}

TEST_F(GatheredRestoreTest, TheEventsAreHandedOverBeforeTheNextLineOfThePatch) {
    // No "stop": the sequence is handed over when the lines of its box end, before the patch
    // goes on, so a box made next from the same name sees it in the shared list.
    sequencer* loaded = load({"restore", "0 60 100 250 1 1 0 0", "10 61 100 250 1 1 0 0"},
                             "#N scrivlet after_it @varname other;\n");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(events(loaded),
              (std::vector<values>{{0, 60, 100, 250, 1, 1, 0, 0}, {10, 61, 100, 250, 1, 1, 0, 0}}));
    EXPECT_EQ(shared(loaded), events(loaded));
    EXPECT_EQ(loaded->mode, transport_mode::recording) << "as the lines left it";
    EXPECT_EQ(loaded->restoring, nullptr);
    EXPECT_EQ(loaded->saved_lines_open, 0);
}

TEST_F(GatheredRestoreTest, WithoutMemoryTheListsStillAgreeAndTheLossIsReported) {
    std::vector<std::string> lines{"restore"};
    for (int i = 0; i < 40; ++i)
        lines.push_back(std::to_string(i % 3 ? 10 : 0) + " " + std::to_string(60 + i % 4) +
                        " 100 " + (i % 7 ? "250" : "-1") + " 1 1 0 0");
    lines.push_back("stop");
    const outcome whole = sent(lines);
    for (long k = 1; k <= 60; k += 3) {
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::sysmem_newptr, k);
        sequencer* loaded = load(lines);
        vyr::faults::reset();
        if (!loaded || !loaded->shared_list) continue; // the box found no room for itself
        const outcome o = observe(loaded);
        EXPECT_EQ(o.events, o.shared) << "k " << k;
        // A loss is never silent (without room for what a box saves, its lines are refused).
        if (o.events.size() < whole.events.size()) {
            EXPECT_FALSE(o.console.empty() && load_result.empty()) << "k " << k;
        }
        // Nothing but what was lost is missing, and what is there is in order.
        EXPECT_TRUE(std::includes(
            whole.events.begin(), whole.events.end(), o.events.begin(), o.events.end(),
            [](const values& a, const values& b) { return a[EV_TIME] < b[EV_TIME]; }))
            << "k " << k;
        vyr::patcher_clear(h.host().top_patcher());
    }
}
