// Constructors and methods get their arguments in the form they were registered with; a
// message nobody takes is one console error.
#include "recorder.h"

#include <gtest/gtest.h>

using vyr::testing::make_recorder;

namespace {

// One class per constructor form, each recording what its constructor got.
std::string last_construction;

// The object header comes first, so a plain* and the object pointer the host passes around are the
// same address. There are no other fields: what a constructor or method got is kept in
// last_construction and many_log.
struct plain {
    vyr_object ob;
};

// Declared ahead because the two sides need each other: the constructors ask form_class for the
// class to allocate from, and form_class needs the constructors' addresses to create it.
vyr_class* form_class(const char* name, short form);

void* new_none() {
    last_construction = "none";
    return object_alloc(form_class("form_none", VYR_A_NOTHING));
}
void* new_long(vyr_long n) {
    last_construction = "long " + std::to_string(n);
    return object_alloc(form_class("form_long", VYR_A_DEFLONG));
}
void* new_float(double f) {
    // std::to_string prints a double with six decimals, so 2.5 is recorded as "float 2.500000";
    // the expected strings below depend on that.
    last_construction = "float " + std::to_string(f);
    return object_alloc(form_class("form_float", VYR_A_DEFFLOAT));
}
void* new_sym(vyr_symbol* s) {
    last_construction = std::string("sym '") + s->s_name + "'";
    return object_alloc(form_class("form_sym", VYR_A_DEFSYM));
}
// This form also gets the class name as a symbol ahead of the atoms, so "a 1 2.5" is recorded as
// "gimme form_gimme a 1 2.5".
void* new_gimme(vyr_symbol* cls, long argc, vyr_atom* argv) {
    last_construction = std::string("gimme ") + cls->s_name + " " +
                        vyr::atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc)));
    return object_alloc(form_class("form_gimme", VYR_A_GIMME));
}

// Creates and registers the class on the first request for a name and returns the same one
// afterwards. The form counts only on that first request: a later call with another form for the
// same name still gets the first class, so each name has to keep to one form.
vyr_class* form_class(const char* name, short form) {
    static std::map<std::string, vyr_class*> classes;
    auto it = classes.find(name);
    if (it != classes.end()) return it->second;
    // as_method brings constructors of different signatures to one type, so the form passed to
    // class_new is what says how to call them. The two must agree, or the constructor would read
    // arguments that were not passed that way. A form not tested for here ends up with new_gimme.
    vyr_method fn = form == VYR_A_NOTHING    ? vyr::as_method(new_none)
                    : form == VYR_A_DEFLONG  ? vyr::as_method(new_long)
                    : form == VYR_A_DEFFLOAT ? vyr::as_method(new_float)
                    : form == VYR_A_DEFSYM   ? vyr::as_method(new_sym)
                                             : vyr::as_method(new_gimme);
    vyr_class* c = class_new(name, fn, nullptr, sizeof(plain), nullptr, form, 0);
    class_register(vyr::common().s_nobox, c);
    classes[name] = c;
    return c;
}

} // namespace

// Extra arguments are dropped ("1 2" still gives "none"), a missing one becomes 0, 0.0 or the
// empty symbol, and a float given to a long constructor is cut, not rounded: 2.9 arrives as 2.
TEST(Constructors, ReceiveTheirArgumentFormWithDefaultsForMissingArguments) {
    vyr::Host host;
    struct Case {
        const char* cls;
        short form;
        const char* args;
        const char* expected;
    } cases[] = {
        {"form_none", VYR_A_NOTHING, "1 2", "none"},
        {"form_long", VYR_A_DEFLONG, "42", "long 42"},
        {"form_long", VYR_A_DEFLONG, "", "long 0"},
        {"form_long", VYR_A_DEFLONG, "2.9", "long 2"},
        {"form_float", VYR_A_DEFFLOAT, "2.5", "float 2.500000"},
        {"form_float", VYR_A_DEFFLOAT, "", "float 0.000000"},
        {"form_sym", VYR_A_DEFSYM, "hello", "sym 'hello'"},
        {"form_sym", VYR_A_DEFSYM, "", "sym ''"},
        {"form_gimme", VYR_A_GIMME, "a 1 2.5", "gimme form_gimme a 1 2.5"},
    };
    for (const Case& c : cases) {
        // The class has to be registered before object_new_typed looks it up by name. Rows that
        // repeat a class, such as the three for form_long, register it once and then find it in
        // the map.
        form_class(c.cls, c.form);
        auto atoms = vyr::parse_atoms(c.args);
        void* x = object_new_typed(vyr::common().s_nobox, gensym(c.cls),
                                   static_cast<long>(atoms.size()), atoms.data());
        ASSERT_NE(x, nullptr) << c.cls;
        EXPECT_EQ(last_construction, c.expected) << c.cls << " " << c.args;
        // Freed in each round; last_construction is a copy of the text and does not depend on the
        // object.
        object_free(x);
    }
}

TEST(Constructors, AnUnknownClassIsAConsoleErrorAndNoObject) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    EXPECT_EQ(object_new_typed(vyr::common().s_box, gensym("no_such_class"), 0, nullptr), nullptr);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"error: no_such_class: no such class"});
}

TEST(Methods, TypedMessagesArriveInTheMethodsForm) {
    vyr::Host host;
    std::vector<std::string> log;
    // The recorder writes through this pointer, so log has to outlive x; x is freed at the end of
    // the test while log is still there.
    auto* x = make_recorder(&log);
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"bang", "bang"},
        {"int 5", "int 5"},
        {"int 5.7", "int 5"},
        {"float 3.9", "int 3"}, // no float method: the int method takes it, truncated
        {"word", "sym "},       // optional symbol, empty when missing
        {"word hi", "sym hi"},
        {"list 1 2 3", "list 1 2 3"},
        {"foo 1 bar", "foo 1 bar"}, // "anything" takes what no method takes
        {"in1 9", "in1 9"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that comparing the whole vector also shows that one message
        // gave exactly one entry and did not reach a second method as well.
        log.clear();
        auto atoms = vyr::parse_atoms(c.message);
        vyr::send_message(&x->ob, atoms);
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.message;
    }
    object_free(x);
}

namespace {
std::vector<std::string> many_log;
// Records the selector it was called under, which lets one function stand behind all 300 names and
// still show which of them was looked up.
void many_first(plain*, vyr_symbol* s, long, vyr_atom*) {
    many_log.push_back(std::string("first ") + s->s_name);
}
void many_second(plain*, vyr_symbol* s, long, vyr_atom*) {
    many_log.push_back(std::string("second ") + s->s_name);
}
} // namespace

TEST(Methods, MethodsAddedWhileObjectsExistAreFoundAndAddingOneAgainReplacesIt) {
    vyr::Host host;
    // The class is never registered and has no constructor; object_alloc takes the class pointer
    // directly, so no lookup by name is involved.
    vyr_class* c = class_new("many_methods", nullptr, nullptr, sizeof(plain), nullptr, 0);
    auto* x = static_cast<vyr_object*>(object_alloc(c));
    const int n = 300; // enough for the method table to grow several times
    // x was allocated before the first method was added, so it has to find them through its class.
    // After every 50th addition a sample of the names so far is called: at i = 49 that is m0, m7
    // and so on to m49, at i = 299 it runs to m294.
    for (int i = 0; i < n; ++i) {
        // The temporary string dies at the end of this statement, so the lookups further down work
        // only if the method is filed under something other than this char pointer.
        class_addmethod(c, vyr::as_method(many_first), ("m" + std::to_string(i)).c_str(),
                        VYR_A_GIMME, 0);
        // Every method added so far still answers while the table grows.
        if (i % 50 == 49)
            for (int j = 0; j <= i; j += 7) {
                many_log.clear();
                const std::string name = "m" + std::to_string(j);
                ASSERT_EQ(object_method_typed(x, gensym(name.c_str()), 0, nullptr, nullptr), 0);
                EXPECT_EQ(many_log, std::vector<std::string>{"first " + name});
            }
    }
    // The same name with another function: m5 must now reach many_second, while its neighbour m6
    // shows that the replacement touched no other entry.
    class_addmethod(c, vyr::as_method(many_second), "m5", VYR_A_GIMME, 0);
    many_log.clear();
    object_method_typed(x, gensym("m5"), 0, nullptr, nullptr);
    object_method_typed(x, gensym("m6"), 0, nullptr, nullptr);
    EXPECT_EQ(many_log, (std::vector<std::string>{"second m5", "first m6"}));
    // Still 300 and not 301: adding m5 again took over the old entry instead of making a second
    // one.
    EXPECT_EQ(vyr::class_method_names(c).size(), static_cast<size_t>(n));
    object_free(x);
}

TEST(Methods, AMessageNobodyTakesIsOneErrorNamingMessageAndClass) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    auto* p = static_cast<vyr_object*>(
        object_new_typed(vyr::common().s_box, gensym("delay"), 0, nullptr));
    // The two ways of calling report failure differently, a nonzero error here and a null result
    // from object_method_imp below, but each posts one console line, in the order of the calls.
    EXPECT_NE(object_method_typed(p, gensym("internal_only"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(object_method_imp(p, gensym("frobnicate"), nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"delay: error: doesn't understand \"internal_only\"",
                                        "delay: error: doesn't understand \"frobnicate\""}));
    object_free(p);
}

TEST(Methods, InternalMethodsAreCalledDirectlyButNotByTypedMessages) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    std::vector<std::string> log;
    auto* x = make_recorder(&log);
    // Arguments and result of a direct call are pointer-sized, so the small integers 2 and 3
    // travel as pointers and the answer 5 comes back as one and is cast to an integer again.
    void* r = object_method_imp(x, gensym("internal"), reinterpret_cast<void*>(2),
                                reinterpret_cast<void*>(3), nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(r), 5);
    // Asks which object would handle the name: x itself for a method it has, null for one it has
    // not.
    EXPECT_EQ(object_method_direct_getobject(x, gensym("internal")), x);
    EXPECT_NE(object_method_direct_getmethod(x, gensym("internal")), nullptr);
    EXPECT_EQ(object_method_direct_getobject(x, gensym("nothing")), nullptr);
    // A typed message cannot reach an internal method; "anything" would take it otherwise,
    // so the recorder logs it as a plain message.
    log.clear();
    object_method_typed(x, gensym("notify"), 0, nullptr, nullptr);
    // The trailing space is part of the recorder's format, selector, space, atoms; here there are
    // no atoms to follow it.
    EXPECT_EQ(log, std::vector<std::string>{"notify "});
    object_free(x);
}

TEST(Methods, TheMethodsTableHoldsMethodObjectsThatTakeAttributes) {
    vyr::Host host;
    vyr_class* c = vyr::testing::recorder_class();
    auto* table = static_cast<vyr_hashtab*>(class_extra_lookup(c, gensym("methods")));
    ASSERT_NE(table, nullptr);
    void* bang = nullptr;
    ASSERT_EQ(hashtab_lookup(table, gensym("bang"), &bang), 0);
    ASSERT_NE(bang, nullptr);
    EXPECT_EQ(object_addattr_parse(bang, "label", gensym("symbol"), 0, "Edit"), 0);
    // Symbols with the same text are the same pointer, so comparing with gensym("Edit") compares
    // the text.
    EXPECT_EQ(object_attr_getsym(bang, gensym("label")), gensym("Edit"));
    void* missing = nullptr;
    // hashtab_lookup answers 0 for a key it finds and nonzero otherwise, so the return value has
    // to be checked before the pointer is used.
    EXPECT_NE(hashtab_lookup(table, gensym("no_method"), &missing), 0);
    EXPECT_EQ(class_extra_lookup(c, gensym("other")), nullptr);
}

namespace {

long cut_handler(vyr::testing::recorder* x) {
    return x->number + 100;
}

// Answers in two ways at once: whether the command is available goes out through enabled, and the
// return value is the argument given at registration, which arrives as a pointer and is cast back
// to a number.
long cut_enabler(vyr::testing::recorder* x, vyr_symbol*, long* enabled, void* extra) {
    *enabled = x->number > 0;
    return reinterpret_cast<intptr_t>(extra);
}

} // namespace

TEST(Commands, EnablersAnswerWithTheRegisteredArgumentAndHandlersRun) {
    vyr::Host host;
    vyr_class* c = vyr::testing::recorder_class();
    class_addcommand(c, vyr::as_method(cut_handler), vyr::as_method(cut_enabler), 7, "cut");
    // No log is needed here: the test reads only number and the values the calls return.
    auto* x = make_recorder(nullptr);
    x->number = 2;
    // Starts at -1, a value the enabler never writes, so the 1 expected below can only come from
    // the enabler, where number = 2 is greater than 0.
    long enabled = -1;
    EXPECT_EQ(object_commandenabled(x, gensym("cut"), &enabled, nullptr), 7);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(object_commandenabled(x, gensym("paste"), &enabled, nullptr), 0);
    // The handler gives 2 + 100 = 102; value_or(-1) turns a command that did not run into a plain
    // mismatch.
    EXPECT_EQ(vyr::object_run_command(x, gensym("cut")).value_or(-1), 102);
    EXPECT_EQ(vyr::object_run_command(x, gensym("paste")).error(), "recorder has no command paste");
    object_free(x);
}
