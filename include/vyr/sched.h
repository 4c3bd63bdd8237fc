// Scheduling on the host's clock, deferred work, critical regions, inlets and outlets.
//
// Threads. Module code runs on two host threads, never on both at once: the main thread
// (drawing, mouse and keys, dialogs, deferred work) and the scheduler thread (clocks, and the
// messages they send). A host without a scheduler thread runs its clocks on the main thread.
// Messages may arrive on either; the host runs module code under its one lock, so a handler
// never sees another thread inside the module. The audio thread, where there is one, runs no
// module code. Each call below says which threads may make it.
#ifndef VYR_SCHED_H
#define VYR_SCHED_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Clocks. Clocks run on the scheduler thread, in order of due time (equal times in the order
// they were set); before a clock's routine runs, the host's logical time is its due time.
// After each clock the host drains the deferred queues. Free a clock with object_free (it is
// unset first). The calls below: main or scheduler thread.

typedef struct vyr_clock vyr_clock;
// task: void fn(void* owner). Returns the clock, owned by the caller (object_free), or null
// without memory. The clock belongs to the host bound to the calling thread.
// Main or scheduler thread.
vyr_clock* clock_new(void* owner, vyr_method fn);
// Sets the clock to fire `ms` after the current logical time (replacing an earlier setting).
// A clock whose host has ended never fires.
// Main or scheduler thread.
void clock_delay(vyr_clock* c, vyr_long ms);
// Main or scheduler thread.
void clock_fdelay(vyr_clock* c, double ms);
// Main or scheduler thread.
void clock_unset(vyr_clock* c);
// The host's logical time in milliseconds.
// Main or scheduler thread.
double gettime_forobject(void* x);

// ---------------------------------------------------------------------------------------------
// Deferred work on the main thread: fn(owner, s, argc, argv), with a copy of the atoms (fn
// owns neither the copy nor s; the copy lives until fn returns). `defer` work runs before
// `defer_low` work; both run once the current message is done. Work whose owner is freed
// first never runs.
// Any thread: the work goes to the host bound to the calling thread, or, from a thread with
// none, to the host that made the owner (an object); with neither it is dropped.

typedef void (*vyr_deferfn)(void* owner, vyr_symbol* s, long argc, vyr_atom* argv);
// Any thread.
void defer(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv);
// Any thread.
void defer_low(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv);

// ---------------------------------------------------------------------------------------------
// Critical regions (a recursive lock). Any thread.

typedef struct vyr_critical_region* vyr_critical; // opaque
// *c is the caller's until critical_free. Any thread.
void critical_new(vyr_critical* c);
// Any thread.
void critical_enter(vyr_critical c);
// Any thread.
void critical_exit(vyr_critical c);
// Any thread.
void critical_free(vyr_critical c);

// ---------------------------------------------------------------------------------------------
// Inlets and outlets. The left inlet exists always and takes every message. Each new outlet
// goes to the left of the existing ones; outlets are counted from 0 at the left.

// Adds integer inlet number n (1 or more): a number there arrives as the message "in<n>"
// (one integer). Returns the inlet, owned by x.
// From a constructor, on the main or scheduler thread.
void* intin(void* x, short n);
// Adds an integer outlet / an outlet of any messages (type ignored). Owned by x.
// From a constructor, on the main or scheduler thread.
void* intout(void* x);
// From a constructor, on the main or scheduler thread.
void* outlet_new(void* x, const char* type);
// Sends through an outlet, depth-first to every connected inlet in the order of connection.
// The atoms stay the caller's; the receivers run on the calling thread. Main or scheduler
// thread.
void* outlet_bang(void* o);
void* outlet_int(void* o, vyr_long n);
void* outlet_float(void* o, double f);
void* outlet_list(void* o, vyr_symbol* s, short argc, vyr_atom* argv);
void* outlet_anything(void* o, vyr_symbol* s, short argc, vyr_atom* argv);

#ifdef __cplusplus
}
#endif

#endif
