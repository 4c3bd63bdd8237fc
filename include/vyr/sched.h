// Scheduling on the host's clock, deferred work, critical regions, inlets and outlets.
#ifndef VYR_SCHED_H
#define VYR_SCHED_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Clocks. Clocks run in order of due time (equal times in the order they were set); before a
// clock's routine runs, the host's logical time is its due time. After each clock the host
// drains the deferred queues. Free a clock with object_free (it is unset first).

typedef struct vyr_clock vyr_clock;
// task: void fn(void* owner)
vyr_clock* clock_new(void* owner, vyr_method fn);
// Sets the clock to fire `ms` after the current logical time (replacing an earlier setting).
void clock_delay(vyr_clock* c, vyr_long ms);
void clock_fdelay(vyr_clock* c, double ms);
void clock_unset(vyr_clock* c);
// The host's logical time in milliseconds.
double gettime_forobject(void* x);

// ---------------------------------------------------------------------------------------------
// Deferred work on the main thread: fn(owner, s, argc, argv), with a copy of the atoms.
// `defer` work runs before `defer_low` work; both run once the current message is done.

typedef void (*vyr_deferfn)(void* owner, vyr_symbol* s, long argc, vyr_atom* argv);
void defer(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv);
void defer_low(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv);

// ---------------------------------------------------------------------------------------------
// Critical regions (a recursive lock). Any thread.

typedef struct vyr_critical_region* vyr_critical; // opaque
void critical_new(vyr_critical* c);
void critical_enter(vyr_critical c);
void critical_exit(vyr_critical c);
void critical_free(vyr_critical c);

// ---------------------------------------------------------------------------------------------
// Inlets and outlets. The left inlet exists always and takes every message. Each new outlet
// goes to the left of the existing ones; outlets are counted from 0 at the left.

// Adds integer inlet number n (1 or more): a number there arrives as the message "in<n>"
// (one integer). Returns the inlet, owned by x.
void* intin(void* x, short n);
// Adds an integer outlet / an outlet of any messages (type ignored). Owned by x.
void* intout(void* x);
void* outlet_new(void* x, const char* type);
// Sends through an outlet, depth-first to every connected inlet in the order of connection.
void* outlet_bang(void* o);
void* outlet_int(void* o, vyr_long n);
void* outlet_float(void* o, double f);
void* outlet_list(void* o, vyr_symbol* s, short argc, vyr_atom* argv);
void* outlet_anything(void* o, vyr_symbol* s, short argc, vyr_atom* argv);

#ifdef __cplusplus
}
#endif

#endif
