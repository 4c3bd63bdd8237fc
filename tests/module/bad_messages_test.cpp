// Every message that a user can send to every class of the module, with arguments of every
// wrong kind: none, too many, symbols where numbers belong, numbers where symbols belong,
// huge and negative numbers, NaN and infinite floats. Each must do what its class says or
// refuse with a console line; nothing crashes, hangs or leaks, and a sequencer stays sound
// (its events in time order and mirrored by its shared list, nothing left loading).
#include "sequencer_fixture.h"

#include "../../host/memory/fault_injection.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

vyr_atom sym(const char* s) {
    vyr_atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}
vyr_atom num(vyr_long n) {
    vyr_atom a{};
    atom_setlong(&a, n);
    return a;
}
vyr_atom real(double d) {
    vyr_atom a{};
    atom_setfloat(&a, d);
    return a;
}

struct bad_case {
    const char* what;
    std::vector<vyr_atom> args;
};

// The argument lists every message is tried with.
std::vector<bad_case> bad_arguments() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const vyr_long big = std::numeric_limits<vyr_long>::max();
    const vyr_long small = std::numeric_limits<vyr_long>::min();
    std::vector<vyr_atom> many;
    for (int k = 0; k < 40; ++k)
        many.push_back(num(k * 37 - 500));
    std::string long_name(5000, 'x');
    return {
        {"no arguments", {}},
        {"a symbol", {sym("wrong")}},
        {"an empty symbol", {sym("")}},
        {"a name longer than any buffer", {sym(long_name.c_str())}},
        {"zero", {num(0)}},
        {"minus one", {num(-1)}},
        {"the largest integer", {num(big)}},
        {"the smallest integer", {num(small)}},
        {"past 32 bits", {num(vyr_long(1) << 40), num(-(vyr_long(1) << 40))}},
        {"NaN", {real(nan)}},
        {"infinity", {real(inf)}},
        {"minus infinity", {real(-inf)}},
        {"a huge float", {real(1e300), real(-1e300)}},
        {"symbols where numbers belong", {sym("a"), sym("b"), sym("c"), sym("d")}},
        {"numbers then symbols", {num(1), sym("x"), num(2), sym("y"), real(nan)}},
        {"NaN in every place", std::vector<vyr_atom>(9, real(nan))},
        {"forty numbers", many},
        {"eight extremes",
         {num(big), num(small), num(-1), num(0), real(inf), real(-inf), real(nan), num(big)}},
    };
}

// Messages that only the host or other objects send (internal forms) are not the user's.
bool user_can_send(vyr_class* c, vyr_symbol* m) {
    int form = vyr::class_method_form(c, m);
    return form >= 0 && form != VYR_A_CANT;
}

class BadMessages : public SequencerTest {
  protected:
    std::filesystem::path dir;
    // Objects a case made besides the one it sends to (a window's sequencer), freed after it.
    std::vector<vyr_object*> also_made;

    void SetUp() override {
        SequencerTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("scrivlet_bad_messages_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        h.host().set_default_folder(dir.string());
        h.host().set_trace_hook({});
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // What must hold of a sequencer whatever it was sent.
    void expect_sound(sequencer* x, const std::string& where) {
        std::vector<values> own = events(x);
        for (size_t k = 1; k < own.size(); ++k)
            EXPECT_LE(own[k - 1][EV_TIME], own[k][EV_TIME]) << where << ": events out of order";
        EXPECT_EQ(own, shared(x)) << where << ": the shared list does not mirror the sequencer";
        EXPECT_EQ(x->loading, 0) << where;
    }

    // Sends every user message of `classname` with every bad argument list to a fresh object
    // made by `make_one`; `check` runs after each. Answers how many messages were sent.
    template <class Make, class Check>
    long send_everything(const char* classname, Make make_one, Check check) {
        vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym(classname));
        if (!c) c = class_findbyname(common_symbols_gettable()->s_nobox, gensym(classname));
        EXPECT_NE(c, nullptr) << classname;
        if (!c) return 0;
        // Its messages, and its attributes (a message named for one sets it).
        std::vector<vyr_symbol*> names;
        for (vyr_symbol* m : vyr::class_method_names(c))
            if (user_can_send(c, m)) names.push_back(m);
        for (void* attr : vyr::class_attributes(c))
            names.push_back(vyr::attr_name(attr));
        long sent = 0;
        for (vyr_symbol* m : names) {
            for (const bad_case& bc : bad_arguments()) {
                std::string where =
                    std::string(classname) + " \"" + m->s_name + "\" with " + bc.what;
                long held = vyr::faults::bytes_in_use();
                {
                    vyr_object* x = make_one();
                    EXPECT_NE(x, nullptr) << where;
                    if (!x) continue;
                    std::vector<vyr_atom> message{sym(m->s_name)};
                    message.insert(message.end(), bc.args.begin(), bc.args.end());
                    vyr::send_message(x, message);
                    h.host().drain();
                    h.host().advance(50);
                    if (vyr::object_is_live(x)) {
                        check(x, where);
                        object_free(x);
                    }
                    for (vyr_object* o : also_made)
                        if (vyr::object_is_live(o)) object_free(o);
                    also_made.clear();
                    h.host().drain();
                }
                h.take_console();
                EXPECT_EQ(vyr::faults::bytes_in_use(), held) << where << ": memory left held";
                ++sent;
            }
        }
        return sent;
    }
};

} // namespace

TEST_F(BadMessages, EverySequencerMessageWithWrongArgumentsRefusesOrKeepsTheSequenceSound) {
    long sent = send_everything(
        "scrivlet",
        [&] {
            sequencer* x = make(unique_name());
            send_to(x, "record");
            send_to(x, "list 0 60 100 250 1 1 0 0");
            send_to(x, "list 500 64 90 100 2 3 5 6");
            send_to(x, "stop");
            return &x->ob;
        },
        [&](vyr_object* x, const std::string& where) {
            expect_sound(reinterpret_cast<sequencer*>(x), where);
        });
    EXPECT_GT(sent, 30 * long(bad_arguments().size()));
}

TEST_F(BadMessages, EveryWidgetMessageWithWrongArgumentsIsRefusedOrBroughtIntoRange) {
    for (const char* widget : {"numbertoggle", "scrollbar"}) {
        long sent = send_everything(
            widget, [&] { return h.make_box(widget); },
            [&](vyr_object* x, const std::string& where) {
                // A widget's numbers stay numbers: whatever it was sent, its state reads back
                // as finite values.
                for (void* attr : vyr::class_attributes(x->o_class)) {
                    for (const vyr_atom& a : vyr::attr_get(x, attr)) {
                        if (a.a_type != VYR_A_FLOAT) continue;
                        EXPECT_TRUE(std::isfinite(a.a_w.w_float))
                            << where << ": attribute " << vyr::attr_name(attr)->s_name;
                    }
                }
            });
        EXPECT_GT(sent, 0) << widget;
    }
}

TEST_F(BadMessages, EveryEventListAndWindowMessageWithWrongArgumentsIsHarmless) {
    long sent = send_everything(
        "scrivleteventlist",
        [&] { return h.make_object("scrivleteventlist", "@name " + unique_name()); },
        [](vyr_object*, const std::string&) {});
    EXPECT_GT(sent, 0);
    // The window is made by its sequencer's "open"; its own messages come after.
    sent = send_everything(
        "scrivletwindow",
        [&] {
            sequencer* x = make(unique_name());
            send_to(x, "open");
            h.host().drain();
            also_made.push_back(&x->ob);
            return x->window;
        },
        [](vyr_object*, const std::string&) {});
    EXPECT_GT(sent, 0);
}

TEST_F(BadMessages, AFloatAttributeRefusesNaNAndInfinityAndKeepsItsValue) {
    vyr_object* bar = h.make_box("scrollbar");
    ASSERT_NE(bar, nullptr);
    h.take_console();
    h.send(bar, "range 0 200");
    for (const char* bad : {"nan", "inf", "-inf"}) {
        std::vector<vyr_atom> message{sym("range"), num(0), real(std::strtod(bad, nullptr))};
        vyr::send_message(bar, message);
    }
    std::vector<std::string> lines = h.take_console();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("attribute \"range\": bad value"), std::string::npos) << lines[0];
    void* range = nullptr;
    for (void* attr : vyr::class_attributes(bar->o_class))
        if (vyr::attr_name(attr) == gensym("range")) range = attr;
    ASSERT_NE(range, nullptr);
    std::vector<vyr_atom> now = vyr::attr_get(bar, range);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(atom_getfloat(&now[1]), 200.0);
    // A double too large for the float it is kept in becomes the largest float.
    std::vector<vyr_atom> huge{sym("range"), num(0), real(1e300)};
    vyr::send_message(bar, huge);
    now = vyr::attr_get(bar, range);
    EXPECT_EQ(atom_getfloat(&now[1]), double(std::numeric_limits<float>::max()));
}
