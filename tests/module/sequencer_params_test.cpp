// "setparam" with its role step, the saved parameter lines read back, and the descriptions.
#include "sequencer_fixture.h"

#include "sequencer/params.h"

#include <map>
#include <tuple>

namespace {

// The roles of all eight parameters and the three holder fields.
struct role_state {
    std::array<int8_t, EV_COUNT> bytes{};
    int32_t holder2 = 1, holder3 = 2, holder4 = 3;
    auto key() const { return std::tuple(bytes, holder2, holder3, holder4); }
    bool operator<(const role_state& o) const { return key() < o.key(); }
};

role_state read_state(const sequencer* x) {
    role_state s;
    for (int k = 0; k < EV_COUNT; ++k)
        s.bytes[k] = x->params[k].role;
    s.holder2 = x->role2_holder;
    s.holder3 = x->role3_holder;
    s.holder4 = x->role4_holder;
    return s;
}

void write_state(sequencer* x, const role_state& s) {
    for (int k = 0; k < EV_COUNT; ++k)
        x->params[k].role = s.bytes[k];
    x->role2_holder = s.holder2;
    x->role3_holder = s.holder3;
    x->role4_holder = s.holder4;
}

// A parameter line as the saver writes it: every field as the descriptor holds it.
std::string saved_line(const sequencer* x, int i) {
    const param_desc& p = x->params[i];
    return "setparam " + std::to_string(i) + " " + p.name->s_name + " " + std::to_string(p.role) +
           " " + std::to_string(p.lower) + " " + std::to_string(p.upper) + " " +
           std::to_string(p.default_value) + " " + std::to_string(p.span) + " " +
           std::to_string(p.unit) + " " + std::to_string(p.flag);
}

std::string roles_text(const sequencer* x) {
    std::string t;
    for (const param_desc& p : x->params)
        t += std::to_string(role_of_setparam_form(p.role));
    return t;
}

} // namespace

using Params = SequencerTest;

TEST_F(Params, RoleArgumentOntoTheDefaultHolderOfRoleFourEndsWithNoRole) {
    send("setparam 3 Dur 5 1 99999 200 800 200 0");
    EXPECT_EQ(role_of_setparam_form(seq->params[3].role), 0);
    EXPECT_EQ(seq->role4_holder, 3);
}

TEST_F(Params, RoleStepMovesTheExclusiveRolesBetweenHolders) {
    struct step {
        int index, argument;
        const char* roles; // the role of each parameter afterwards
        int holder2, holder3, holder4;
    };
    // From a fresh sequencer (holders 1, 2 and 3, no role bytes set), one line each.
    const std::vector<step> cases = {
        {5, 3, "00000200", 5, 2, 3},  // role 2 to a free parameter: the old holder's is cleared
        {2, 4, "00000000", 1, -1, 3}, // role 3 to its own holder takes it away
        {5, 4, "00000300", 1, 5, 3},  // role 3 elsewhere
        {1, 4, "03200000", 2, 1, 3},  // role 3 onto role 2's holder: role 2 passes to 2 (free)
        {5, 5, "00000400", 1, 2, 5},  // role 4 to a free parameter
        {1, 5, "04200000", 2, 2, 1},  // role 4 onto role 2's holder: role 2 passes to 2
        {3, 3, "00020000", 3, 2, 1},  // role 2 onto role 4's holder: role 4 passes to 1, whose
                                      // role the old role-2 holder's clearing then takes
        {6, 2, "00000010", 1, 2, 3},  // role 1 is stored without effect
    };
    for (const step& c : cases) {
        sequencer* x = make(unique_name());
        send_to(x, "setparam " + std::to_string(c.index) + " P " + std::to_string(c.argument) +
                       " 0 1 0 1 1 0");
        SCOPED_TRACE("setparam " + std::to_string(c.index) + " role " + std::to_string(c.argument));
        EXPECT_EQ(roles_text(x), c.roles);
        EXPECT_EQ(x->role2_holder, c.holder2);
        EXPECT_EQ(x->role3_holder, c.holder3);
        EXPECT_EQ(x->role4_holder, c.holder4);
    }
}

TEST_F(Params, LastParameterLineDropsRoleThreeHolderWhenNoParameterHoldsIt) {
    send("setparam 7 X2 0 0 999 0 80 20 0");
    EXPECT_EQ(seq->role3_holder, -1);
}

TEST_F(Params, SavedLinesGiveEveryRoleArrangementBack) {
    sequencer* probe = make(unique_name());
    const role_state fresh = read_state(probe);
    std::map<role_state, bool> arrangements;
    // Each exclusive role on each parameter (role 3 also on none), holders agreeing...
    for (int r2 = 0; r2 < EV_COUNT; ++r2)
        for (int r4 = 0; r4 < EV_COUNT; ++r4)
            for (int r3 = -1; r3 < EV_COUNT; ++r3) {
                if (r4 == r2 || r3 == r2 || r3 == r4) continue;
                role_state s;
                s.bytes[r2] = 3;
                s.bytes[r4] = 5;
                if (r3 >= 0) s.bytes[r3] = 4;
                s.holder2 = r2;
                s.holder3 = r3;
                s.holder4 = r4;
                arrangements.emplace(s, true);
            }
    // ...and the odd ones that one or two "setparam" messages make from a fresh sequencer
    // (holders without their role, role 1 stored without effect).
    std::vector<role_state> frontier{fresh};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<role_state> next_frontier;
        for (const role_state& s : frontier)
            for (int i = 0; i < EV_COUNT; ++i)
                for (int argument : {0, 2, 3, 4, 5}) {
                    write_state(probe, s);
                    probe->param_run_next = -1;
                    send_to(probe, "setparam " + std::to_string(i) + " P " +
                                       std::to_string(argument) + " 0 1 0 1 1 0");
                    const role_state next = read_state(probe);
                    if (arrangements.emplace(next, true).second) next_frontier.push_back(next);
                }
        frontier = next_frontier;
    }
    ASSERT_GT(arrangements.size(), 700u);

    sequencer* saved = make(unique_name());
    sequencer* restored = make(unique_name());
    const role_state other = std::next(arrangements.begin(), arrangements.size() / 2)->first;
    for (const auto& [arrangement, unused] : arrangements) {
        write_state(saved, arrangement);
        // Into a fresh sequencer (a patcher being loaded) and into one that has roles of its own
        // (a file read into an existing sequencer).
        for (const role_state& before : {fresh, other}) {
            write_state(restored, before);
            for (int i = 0; i < EV_COUNT; ++i)
                send_to(restored, saved_line(saved, i));
            const role_state after = read_state(restored);
            ASSERT_EQ(after.bytes, arrangement.bytes) << roles_text(saved);
            // The holders name parameters that hold their roles, where any does.
            for (int role : {2, 3, 4}) {
                const int32_t holder = role == 2   ? after.holder2
                                       : role == 3 ? after.holder3
                                                   : after.holder4;
                bool held = false;
                for (const param_desc& p : restored->params)
                    held |= role_of_setparam_form(p.role) == role;
                if (held) {
                    ASSERT_GE(holder, 0);
                    EXPECT_EQ(role_of_setparam_form(restored->params[holder].role), role);
                }
            }
        }
    }
    EXPECT_TRUE(h.take_console().empty());
}

TEST_F(Params, SetparamTakesTheOtherFieldsAndStoresAUnitOfZeroAsOne) {
    send("setparam 1 Note 0 10 100 72 24 0 7");
    const param_desc& p = seq->params[1];
    EXPECT_STREQ(p.name->s_name, "Note");
    EXPECT_EQ(std::tuple(p.lower, p.upper, p.default_value, p.span, p.unit, p.flag),
              std::tuple(10, 100, 72, 24, 1, 7));
    EXPECT_EQ(p.current, 60); // a new default waits for the next reset
    send("stop");
    EXPECT_EQ(p.current, 72);
}

TEST_F(Params, SetparamWithWrongArgumentsIsRefusedAndChangesNothing) {
    const std::vector<std::string> refused = {
        "setparam 1 Note 0 10 100 72 24 4",     // 8 arguments
        "setparam 1 Note 0 10 100 72 24 4 0 0", // 10
        "setparam 1 7 0 10 100 72 24 4 0",      // a number as the name
        "setparam 8 Note 0 10 100 72 24 4 0",   // index past the parameters
        "setparam -1 Note 0 10 100 72 24 4 0",
        "setparam 1 Note 0 10.5 100 72 24 4 0",   // a float
        "setparam 1 Note zero 10 100 72 24 4 0"}; // a symbol
    for (const std::string& m : refused)
        send(m);
    EXPECT_EQ(h.take_console(), std::vector<std::string>(
                                    refused.size(), "scrivlet: error: setparam: argument error"));
    EXPECT_STREQ(seq->params[1].name->s_name, "Pitch");
    EXPECT_EQ(seq->params[1].lower, 0);
}

TEST_F(Params, AssistDescribesEachInletAndOutletByTheParameterName) {
    using assist_fn = void (*)(sequencer*, void*, long, long, char*);
    auto assist = harness::module_harness::method<assist_fn>(seq, "assist");
    char text[500];
    assist(seq, nullptr, 1, 0, text);
    EXPECT_STREQ(text, "Control Messages, Time Parameter When Recording");
    assist(seq, nullptr, 2, 7, text);
    EXPECT_STREQ(text, "X2 Parameter Output");
    send("setparam 1 Note 0 0 127 60 12 4 0");
    assist(seq, nullptr, 1, 1, text);
    EXPECT_STREQ(text, "Note Parameter When Recording");
    assist(seq, nullptr, 2, 1, text);
    EXPECT_STREQ(text, "Note Parameter Output");
}

TEST_F(Params, SaverLinesReadBackGiveEveryParameterItsRoleAndSettings) {
    using save_fn = void (*)(sequencer*, vyr_binbuf*);
    auto save = harness::module_harness::method<save_fn>(seq, "save");
    ASSERT_NE(save, nullptr);
    send("setparam 5 Track 3 1 32 1 8 1 0");  // role 2
    send("setparam 6 X1 5 0 999 0 80 20 1");  // role 4
    send("setparam 2 Vel 4 0 127 64 12 4 0"); // role 3 to its default holder: taken away
    send("setparam 2 Vel 4 0 127 64 12 4 0"); // ...and given again
    const std::string expected = roles_text(seq);
    ASSERT_EQ(expected, "00300240");

    vyr_binbuf* b = binbuf_new();
    save(seq, b);
    sequencer* restored = make(unique_name());
    vyr_symbol* receiver = gensym("#X");
    for (long i = 0; i < binbuf_getmessagecount(b); ++i) {
        long argc = 0;
        vyr_atom* argv = nullptr;
        binbuf_getmessage(b, i, &argc, &argv);
        if (argc < 2 || argv[0].a_w.w_sym != receiver) continue;
        std::vector<vyr_atom> message(argv + 1, argv + argc);
        vyr::send_message(&restored->ob, message);
    }
    object_free(b);
    EXPECT_EQ(roles_text(restored), expected);
    EXPECT_EQ(restored->role2_holder, 5);
    EXPECT_EQ(restored->role3_holder, 2);
    EXPECT_EQ(restored->role4_holder, 6);
    for (int k = 0; k < EV_COUNT; ++k) {
        EXPECT_EQ(restored->params[k].flag, seq->params[k].flag);
        EXPECT_EQ(restored->params[k].name, seq->params[k].name);
    }
    EXPECT_TRUE(h.take_console().empty());
}
