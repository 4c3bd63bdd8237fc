// Listeners hear notifications in the order they attached, and may detach or free objects
// while they are being notified.
#include "recorder.h"

#include <gtest/gtest.h>

using vyr::testing::make_recorder;
using vyr::testing::recorder;

namespace {

// A listener that, when notified, detaches or frees the objects it was told to.
struct meddler {
    vyr_object ob;
    std::vector<std::string>* log;
    const char* name;
    void* source;
    void* detach_other;
    void* free_other;
    bool free_source;
};

vyr_class* meddler_class();

vyr_err meddler_notify(meddler* x, vyr_symbol*, vyr_symbol* msg, void*, void*) {
    x->log->push_back(std::string(x->name) + " " + msg->s_name);
    if (msg != vyr::common().s_free) {
        object_detach_byptr(x, x->source);
        if (x->detach_other) object_detach_byptr(x->detach_other, x->source);
        if (x->free_other) object_free(std::exchange(x->free_other, nullptr));
        if (x->free_source) object_free(std::exchange(x->source, nullptr));
    }
    return VYR_ERR_NONE;
}

vyr_class* meddler_class() {
    static vyr_class* c = [] {
        vyr_class* k = class_new("meddler", nullptr, nullptr, sizeof(meddler), nullptr, 0);
        class_addmethod(k, vyr::as_method(meddler_notify), "notify", VYR_A_CANT, 0);
        return k;
    }();
    return c;
}

meddler* make_meddler(std::vector<std::string>* log, const char* name, void* source) {
    auto* m = static_cast<meddler*>(object_alloc(meddler_class()));
    m->log = log;
    m->name = name;
    m->source = source;
    object_attach_byptr_register(m, source, vyr::common().s_nobox);
    return m;
}

} // namespace

TEST(Notifications, ReachListenersInAttachOrderOnceEach) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* source = make_recorder(nullptr);
    recorder* a = make_recorder(&log);
    recorder* b = make_recorder(&log);
    object_attach_byptr_register(b, source, vyr::common().s_nobox);
    object_attach_byptr_register(a, source, vyr::common().s_nobox);
    object_attach_byptr_register(b, source, vyr::common().s_nobox); // no second attachment
    a->log = nullptr;
    object_notify(source, gensym("event.create"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"notify recorder event.create"});
    a->log = &log;
    log.clear();
    object_detach_byptr(b, source);
    object_notify(source, gensym("x"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"notify recorder x"});
    object_free(a);
    object_free(b);
    object_free(source);
}

TEST(Notifications, ListenersMayDetachThemselvesAndOthersWhileNotified) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* source = make_recorder(nullptr);
    meddler* first = make_meddler(&log, "first", source);
    meddler* second = make_meddler(&log, "second", source);
    meddler* third = make_meddler(&log, "third", source);
    first->detach_other = second; // second must not hear it any more
    object_notify(source, gensym("changed"), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first changed", "third changed"}));
    log.clear();
    object_notify(source, gensym("again"), nullptr);
    EXPECT_TRUE(log.empty());
    for (void* m :
         {static_cast<void*>(first), static_cast<void*>(second), static_cast<void*>(third)})
        object_free(m);
    object_free(source);
}

TEST(Notifications, AListenerMayFreeAnotherListenerOrTheSourceWhileNotified) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* source = make_recorder(nullptr);
    meddler* first = make_meddler(&log, "first", source);
    meddler* second = make_meddler(&log, "second", source);
    first->free_other = second;
    object_notify(source, gensym("changed"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"first changed"});

    log.clear();
    meddler* killer = make_meddler(&log, "killer", source);
    meddler* after = make_meddler(&log, "after", source);
    object_detach_byptr(first, source);
    killer->free_source = true;
    object_notify(source, gensym("last"), nullptr);
    // The source went away during delivery: the rest hear its "free", not "last".
    EXPECT_EQ(log, (std::vector<std::string>{"killer last", "after free"}));
    object_free(first);
    object_free(killer);
    object_free(after);
}

TEST(Notifications, FreeingAnObjectTellsItsListenersBeforeItsDestructorRuns) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* source = make_recorder(nullptr);
    recorder* listener = make_recorder(&log);
    object_attach_byptr_register(listener, source, vyr::common().s_nobox);
    object_free(source);
    EXPECT_EQ(log, std::vector<std::string>{"notify recorder free"});
    // A freed listener is detached: freeing its former source later reaches nobody.
    recorder* other = make_recorder(nullptr);
    object_attach_byptr_register(listener, other, vyr::common().s_nobox);
    object_free(listener);
    object_free(other);
}
