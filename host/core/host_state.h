// What one Host holds: console, scheduler, deferred work, global names, patchers, tracing.
#pragma once

#include "core/state.h"
#include "sched/clock_queue.h"
#include "sched/host_lock.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

struct vyr_clock {
    vyr_object ob;
    void* owner;
    vyr_method fn;
    vyr::HostState* host; // null once its host is gone
    bool set;
    double due;
    uint64_t order;
    size_t slot; // its place in the host's ClockQueue while set
};

struct vyr_critical_region {
    std::recursive_mutex mutex;
};

namespace vyr {

// The scheduler thread and what real-time running keeps (sched/realtime.cpp).
struct RealtimeEngine;
struct RealtimeEngineDeleter {
    void operator()(RealtimeEngine* e) const;
};

struct Deferred {
    void* owner = nullptr;
    vyr_deferfn fn = nullptr;
    vyr_symbol* s = nullptr;
    std::vector<vyr_atom> atoms;
};

// A name in the global-name table.
struct GlobalName {
    vyr_object* bound = nullptr;
    // Objects that referenced the name, with their count of references.
    std::vector<std::pair<vyr_object*, long>> referrers;
};

struct HostState {
    Host* owner = nullptr;

    ConsoleSink console;

    // Clocks in due order; equal times in the order they were set.
    double now = 0;
    uint64_t clock_order = 0;
    ClockQueue clocks;
    std::unordered_set<vyr_clock*> all_clocks;
    std::unordered_map<void*, std::vector<vyr_clock*>> clocks_by_owner;
    // Real-time running: on while the scheduler thread runs (sched/realtime.h).
    bool realtime = false;
    HostMutex lock;
    std::unique_ptr<RealtimeEngine, RealtimeEngineDeleter> engine;

    // Deferred work may be queued from any thread.
    std::mutex defer_mutex;
    std::deque<Deferred> defer_high;
    std::deque<Deferred> defer_low;
    // Items in both queues, kept under defer_mutex: read without it, so that a drain with
    // nothing queued (after every clock firing) takes no lock.
    std::atomic<size_t> deferred_count{0};

    std::unordered_map<vyr_symbol*, GlobalName> global_names;
    std::unordered_map<vyr_object*, std::vector<vyr_symbol*>> names_of; // x -> names it uses

    vyr_object* top_patcher = nullptr;
    std::vector<vyr_object*> constructing; // patchers whose box constructors are running

    TraceHook trace_hook; // set through Host::set_trace_hook only (see any_trace_hook)
    std::unordered_set<vyr_object*> traced;
    int delivery_depth = 0;
    // What one message from outside (a command, a clock, a mouse event, a MIDI input) has set
    // off: deliveries through outlets since the outermost send, whether its delivery was
    // stopped (nothing more goes out until the next outermost send), and the first message it
    // dropped for its depth.
    long deliveries = 0;
    bool delivery_stopped = false;
    struct cut {
        vyr_object* owner = nullptr;
        uint64_t serial = 0;
        vyr_symbol* selector = nullptr;
    } depth_cut;

    std::string default_folder;

    void fire_clock(vyr_clock* c);
    // While real-time running is on: a clock was set (the scheduler thread looks again), and
    // deferred work was queued (the main thread runs it).
    void clock_was_set();
    void deferred_was_queued();
};

// Set once any host has been given a trace hook, never cleared: until then an outlet with
// nothing connected has nothing to do, and returns before looking up the host.
extern std::atomic<bool> any_trace_hook;

// The state of the host bound to the calling thread (Host::current()).
HostState& host_state();

// Global names (globalnames.cpp): x, being freed, loses its bindings and references; a host's
// end drops its whole table.
void globalnames_forget(vyr_object* x);
void globalnames_release(HostState& h);

} // namespace vyr
