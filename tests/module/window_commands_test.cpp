// The edit commands of the editor window: every one, and whether it is available, is the
// piano roll's.
#include "window_fixture.h"

namespace window_test {
namespace {

TEST_F(WindowTest, RegistersTheEditCommandsInMenuOrderThenTheEditorsOwn) {
    std::vector<std::string> names;
    for (vyr_symbol* s : vyr::class_command_names(w->ob.o_class))
        names.push_back(s->s_name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"cut", "copy", "paste", "clr", "selectall", "undo", "redo",
                                        "quantize", "duplicate", "zoomfit", "solo"}));
}

TEST_F(WindowTest, EachCommandReachesTheRollAndAnswersWithItsAnswer) {
    struct command_case {
        const char* command;
        const char* reaches;
        long answer;
    };
    // The answers all differ, so a command that reached the wrong method or lost its answer would
    // show. Only "clr" changes its name on the way, to "clear".
    const command_case cases[] = {{"cut", "cut", 11},
                                  {"copy", "copy", 12},
                                  {"paste", "paste", 13},
                                  {"clr", "clear", 14},
                                  {"selectall", "selectall", 15},
                                  {"undo", "undo", 16},
                                  {"redo", "redo", 17},
                                  {"quantize", "quantize", 18},
                                  {"duplicate", "duplicate", 19},
                                  {"zoomfit", "zoomfit", 20},
                                  {"solo", "solo", 21}};
    for (const command_case& c : cases) {
        log.messages.clear();
        vyr::Result<long> answer = vyr::object_run_command(w, gensym(c.command));
        // Stops here on failure, since the answer is dereferenced next.
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, c.answer) << c.command;
        // A single entry also shows that running a command does not first ask whether it is
        // enabled.
        EXPECT_EQ(log.messages, std::vector<std::string>{c.reaches});
    }
}

TEST_F(WindowTest, TheRollDecidesWhichCommandsAreAvailable) {
    for (const char* command : {"cut", "copy", "paste", "clr", "selectall", "undo", "redo",
                                "quantize", "duplicate", "zoomfit", "solo"}) {
        log.messages.clear();
        long enabled = -1;
        const long answer = object_commandenabled(w, gensym(command), &enabled, nullptr);
        EXPECT_EQ(answer, std::string(command) == "copy") << command;
        EXPECT_EQ(log.messages,
                  std::vector<std::string>{std::string("getcommandenabled ") + command});
    }
}

TEST_F(WindowTest, UpdatecommandMarksTheCommandThenAsksItsEnabler) {
    using updatecommand = long (*)(void*, vyr_symbol*, long*, void*);
    auto update = harness::module_harness::method<updatecommand>(w, "updatecommand");
    long enabled = 0;
    log.messages.clear();
    EXPECT_EQ(update(w, gensym("paste"), &enabled, nullptr), 0);
    EXPECT_EQ(log.messages, std::vector<std::string>{"getcommandenabled paste"});
    object_free(roll);
    // Set back to 0, so that the 1 below can only come from the window's own marking.
    enabled = 0;
    EXPECT_EQ(update(w, gensym("copy"), &enabled, nullptr), 0);
    EXPECT_EQ(enabled, 1); // marked, and no one to ask
}

TEST_F(WindowTest, WithoutARollNoCommandGoesAnywhere) {
    object_free(roll);
    // The window listens to the roll and empties its slot when the roll is freed. The calls below
    // rely on that, or they would go to a freed object.
    ASSERT_EQ(w->pianoroll, nullptr);
    for (const char* command : {"cut", "copy", "paste", "clr", "selectall", "undo", "redo",
                                "quantize", "duplicate", "zoomfit", "solo"}) {
        long enabled = 0;
        EXPECT_EQ(object_commandenabled(w, gensym(command), &enabled, nullptr), 0) << command;
        // A failed call would turn into -1, so 0 means that the command ran and had nothing to
        // answer.
        EXPECT_EQ(vyr::object_run_command(w, gensym(command)).value_or(-1), 0) << command;
    }
    EXPECT_TRUE(log.messages.empty());
}

} // namespace
} // namespace window_test
