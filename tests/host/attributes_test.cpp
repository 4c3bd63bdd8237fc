// Attributes: stored in the record, clipped by their filter, set by message, by creation
// arguments and by the attribute calls, each set announced as "attr_modified".
#include "recorder.h"

#include <gtest/gtest.h>

using vyr::testing::make_recorder;
using vyr::testing::recorder;

namespace {

// The tests change a recorder's attributes by one route or another and read the outcome from its
// fields, the getters, the console or a log of notifications. The helper here pairs a recorder
// with a second one that is registered on it and writes what it hears into the log; the caller
// frees both. In each test the Host is created before the objects and outlives them.
recorder* listened(std::vector<std::string>* log, recorder** listener) {
    // The watched recorder gets no log of its own, so the lines the tests compare are those of the
    // listener.
    recorder* x = make_recorder(nullptr);
    *listener = make_recorder(log);
    object_attach_byptr_register(*listener, x, vyr::common().s_nobox);
    return x;
}

} // namespace

TEST(Attributes, EverySetIsAnnouncedWithTheAttributeThatAnswersItsName) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* listener;
    recorder* x = listened(&log, &listener);
    // Three routes are taken in turn: a message, a typed setter and an array of atoms.
    vyr::send_message(&x->ob, vyr::parse_atoms("number 12"));
    object_attr_setfloat(x, gensym("real"), 50);
    object_attr_setvalueof(x, gensym("range"), 2, vyr::parse_atoms("1.5 2.5").data());
    EXPECT_EQ(x->number, 12);
    EXPECT_EQ(x->real, 50);
    EXPECT_FLOAT_EQ(x->range[0], 1.5f);
    EXPECT_FLOAT_EQ(x->range[1], 2.5f);
    // The whole log is compared, so order and number count too: setting both elements of range is
    // announced once, not once per element.
    EXPECT_EQ(log, (std::vector<std::string>{"notify recorder attr_modified number",
                                             "notify recorder attr_modified real",
                                             "notify recorder attr_modified range"}));
    object_free(x);
    object_free(listener);
}

TEST(Attributes, TheClipFilterHoldsEverySetInsideItsLimits) {
    vyr::Host host;
    recorder* x = make_recorder(nullptr);
    struct Case {
        const char* message;
        // The limits show in the results: 5 and -3 both rise to 10, 1000 falls to 100 and 55.5
        // passes unchanged.
        double expected;
    } cases[] = {{"real 5", 10}, {"real 55.5", 55.5}, {"real 1000", 100}, {"real -3", 10}};
    for (const Case& c : cases) {
        vyr::send_message(&x->ob, vyr::parse_atoms(c.message));
        EXPECT_EQ(x->real, c.expected) << c.message;
    }
    // The filter also holds for an integer written to this float attribute: 500 is stored as 100.
    object_attr_setlong(x, gensym("real"), 500);
    EXPECT_EQ(object_attr_getfloat(x, gensym("real")), 100);
    object_free(x);
}

TEST(Attributes, ACustomSetterDecidesWhatIsStored) {
    vyr::Host host;
    recorder* x = make_recorder(nullptr);
    object_attr_setsym(x, gensym("word"), gensym("quiet"));
    // The setter stores the word in capitals, and the getter returns that stored form, not the one
    // passed in.
    EXPECT_EQ(x->word, gensym("QUIET"));
    EXPECT_EQ(object_attr_getsym(x, gensym("word")), gensym("QUIET"));
    object_free(x);
}

TEST(Attributes, AnAttributeOpaqueToUsersRefusesMessagesButNotTheObject) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    recorder* x = make_recorder(nullptr);
    vyr::send_message(&x->ob, vyr::parse_atoms("flag 1"));
    EXPECT_EQ(x->flag, 0);
    EXPECT_EQ(console.lines(), std::vector<std::string>{
                                   "recorder: error: attribute \"flag\" cannot be set by message"});
    // The same attribute accepts a direct call from code; only the message route above is refused.
    object_attr_setchar(x, gensym("flag"), 1);
    EXPECT_EQ(object_attr_getchar(x, gensym("flag")), 1);
    object_free(x);
}

TEST(Attributes, CreationArgumentsSetAttributesAndReportUnknownOnes) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    // object_new_typed looks the class up by name, and this test does not go through
    // make_recorder, so the class is requested first.
    vyr::testing::recorder_class();
    // The word before the first @ belongs to no attribute. The unknown name costs one console line
    // but stops neither the object's creation nor the @range that follows it.
    auto args = vyr::parse_atoms("ignored @number 3 @values 1 2 3 @nosuch 4 @range 7");
    auto* x = static_cast<recorder*>(object_new_typed(vyr::common().s_box, gensym("recorder"),
                                                      static_cast<long>(args.size()), args.data()));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->number, 3);
    EXPECT_EQ(x->count, 3); // a variable array keeps its element count
    EXPECT_EQ(x->values[2], 3);
    EXPECT_FLOAT_EQ(x->range[0], 7);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"recorder: error: no attribute \"nosuch\""});
    long argc = 0;
    vyr_atom* argv = nullptr;
    // Zero argc and null argv let the getter allocate the result, which the test then frees.
    ASSERT_EQ(object_attr_getvalueof(x, gensym("values"), &argc, &argv), 0);
    EXPECT_EQ(vyr::atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc))), "1 2 3");
    sysmem_freeptr(argv);
    object_free(x);
}

TEST(Attributes, PropertiesAreKeptAndDefaultsAppliedOnRequest) {
    vyr::Host host;
    recorder* x = make_recorder(nullptr);
    void* attr = object_attr_get(x, gensym("number"));
    ASSERT_NE(attr, nullptr);
    long argc = 0;
    const vyr_atom* label = attr_property(attr, gensym("label"), &argc);
    ASSERT_EQ(argc, 1); // a symbol label stays one word
    EXPECT_EQ(atom_getsym(label), gensym("The Number"));
    // A property that was not given to the attribute comes back as null.
    EXPECT_EQ(attr_property(attr, gensym("paint"), &argc), nullptr);
    vyr::attr_apply_defaults(x);
    EXPECT_EQ(x->number, 7);
    object_free(x);
}
