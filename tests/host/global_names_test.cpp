// Global names: binding, counted references, and the binding notification to objects that
// asked for a name before anything was bound to it.
#include "recorder.h"

#include <gtest/gtest.h>

using vyr::testing::make_recorder;

TEST(GlobalNames, AReferenceBeforeTheBindingHearsOfItWithTheBoundObject) {
    vyr::Host host;
    std::vector<std::string> log;
    auto* waiter = make_recorder(&log);
    auto* owner = make_recorder(nullptr);
    // Null means that nothing is bound yet, but the call still records the waiter's interest, and
    // the later binding is announced because of it.
    EXPECT_EQ(globalsymbol_reference(waiter, "shared", "recorder"), nullptr);
    EXPECT_EQ(globalsymbol_bind(owner, "shared", 0), 0);
    EXPECT_EQ(log, std::vector<std::string>{"notify shared globalsymbol_binding"});
    // The symbol holds the address of the object header inside the recorder, whereas a reference
    // returns the recorder itself.
    EXPECT_EQ(gensym("shared")->s_thing, &owner->ob);
    // Now bound: a reference yields the object, for the right class name only.
    EXPECT_EQ(globalsymbol_reference(waiter, "shared", "recorder"), owner);
    EXPECT_EQ(globalsymbol_reference(waiter, "shared", "print"), nullptr);
    object_free(owner);
    object_free(waiter);
}

TEST(GlobalNames, ABindingReachesOnlyObjectsStillReferencingTheName) {
    vyr::Host host;
    std::vector<std::string> log;
    auto* a = make_recorder(&log);
    auto* owner = make_recorder(nullptr);
    globalsymbol_reference(a, "n1", "recorder");
    // References are counted per object and name: two taken and one dropped leave one, and the
    // binding is then announced once, not once per reference.
    globalsymbol_reference(a, "n1", "recorder");
    globalsymbol_dereference(a, "n1", "recorder"); // one reference is left
    globalsymbol_bind(owner, "n1", 0);
    EXPECT_EQ(log.size(), 1u);
    globalsymbol_unbind(owner, "n1", 0);
    EXPECT_EQ(gensym("n1")->s_thing, nullptr);
    globalsymbol_dereference(a, "n1", "recorder"); // none left
    // Cleared so that only the second binding could write to the log; whatever the unbinding may
    // have logged does not matter here.
    log.clear();
    globalsymbol_bind(owner, "n1", 0);
    EXPECT_TRUE(log.empty());
    object_free(owner);
    object_free(a);
}

TEST(GlobalNames, ANameTakenByAnotherObjectRefusesTheBinding) {
    vyr::Host host;
    auto* a = make_recorder(nullptr);
    auto* b = make_recorder(nullptr);
    EXPECT_EQ(globalsymbol_bind(a, "taken", 0), 0);
    EXPECT_NE(globalsymbol_bind(b, "taken", 0), 0);
    EXPECT_EQ(gensym("taken")->s_thing, &a->ob);
    object_free(b);
    object_free(a);
}

TEST(GlobalNames, AFreedObjectLeavesItsNameFreeAndStopsListening) {
    vyr::Host host;
    std::vector<std::string> log;
    auto* owner = make_recorder(nullptr);
    auto* gone = make_recorder(&log);
    globalsymbol_bind(owner, "n2", 0);
    // No unbinding by hand: freeing the object must clear the symbol, or it would point at freed
    // memory.
    object_free(owner);
    EXPECT_EQ(gensym("n2")->s_thing, nullptr);
    globalsymbol_reference(gone, "n2", "recorder");
    // Freed with its reference still held, so the free must also drop that. Otherwise the binding
    // below would notify a dead object.
    object_free(gone);
    auto* next = make_recorder(nullptr);
    EXPECT_EQ(globalsymbol_bind(next, "n2", 0), 0); // nobody left to tell, nothing dangling
    object_free(next);
}

TEST(GlobalNames, ObjectsStillBoundWhenTheHostEndsAreFreed) {
    std::vector<std::string> log;
    {
        vyr::Host host;
        auto* orphan = make_recorder(nullptr);
        auto* listener = make_recorder(&log);
        object_attach_byptr_register(listener, orphan, vyr::common().s_nobox);
        globalsymbol_bind(orphan, "orphaned", 0);
        // The listener goes before the object it is attached to, so the host's end must free the
        // orphan without notifying it.
        object_free(listener);
    }
    // The symbol is looked up after the host has ended, so symbols outlive hosts and must not keep
    // pointers to a host's objects.
    EXPECT_EQ(gensym("orphaned")->s_thing, nullptr);
}
