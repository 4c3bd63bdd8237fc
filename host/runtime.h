// The host runtime's own C++ interface, for the vyr command, the tests and the host's rooms.
// Modules never see it: they use the C calls of include/vyr/.
//
// Ownership. The state of one runtime (console, clocks, deferred work, global names, patchers,
// tracing) lives in a Host, which owns it alone (HostState, made and freed with its Host). What
// outlives every Host belongs to the process, in the Registry (core/state.h): symbols (they
// live forever), classes and loaded modules (ext_main runs once per file per process), and the
// table of live objects. Tests may create several Hosts, one after another or nested.
//
// Threads. The C calls of include/vyr/ act on the host bound to the calling thread (a
// thread-local pointer, no search). A Host binds itself on the thread that makes it, over the
// host bound there before, which is bound again when it ends. Every Host call that runs module
// code (advance, run, drain, loading, the destructor) binds its Host on the calling thread for
// its length, so a scheduler thread that drives a Host through them needs nothing more; any
// other thread that makes host calls holds a Host::Binding. A Host is used by one thread at a
// time and ends on the thread that made it. Two Hosts may run on two threads at once: the
// Registry keeps its tables under locks, and each Host's state is touched only by the thread
// its calls run on. Symbols are the process's: a symbol's s_thing is one slot for every host.
// Main thread only (the thread the Host is bound on), unless a call says otherwise.
//
// Results. A call that can fail returns a Result (result.h): its value, or the text of why it
// failed, which the caller reports. Two calls pass on the answer of the C interface they wrap
// (send_message, attr_set): those answer vyr_err, as the C calls do.
#pragma once

#include "result.h"

#include <vyr/vyr.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {

struct HostState;

// ---------------------------------------------------------------------------------------------
// Console

enum class ConsoleKind { post, error };

// One console line: `label` is the class name of the object that posted (or the name a print
// box carries); empty for post()/error() without an object.
struct ConsoleLine {
    ConsoleKind kind = ConsoleKind::post;
    std::string label;
    std::string text;
    // "LABEL: TEXT" or "LABEL: error: TEXT" ("TEXT" / "error: TEXT" without a label).
    std::string formatted() const;
};

using ConsoleSink = std::function<void(const ConsoleLine&)>;

// ---------------------------------------------------------------------------------------------
// Tracing: called as a message leaves an outlet of a traced object, before it is delivered.

using TraceHook = std::function<void(vyr_object* source, long outlet, vyr_symbol* selector,
                                     std::span<const vyr_atom> atoms)>;

// ---------------------------------------------------------------------------------------------
// The host

class Host {
  public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host bound to the calling thread. A C call made on a thread with none bound is a
    // fault of the embedding program: it is reported on standard error and the process ends.
    static Host& current();
    // The host bound to the calling thread, or null. Any thread.
    static Host* bound();

    // Binds a host to the calling thread for the binding's life, then restores the binding
    // that was there before. Bindings on one thread nest. Any thread.
    class Binding {
      public:
        explicit Binding(Host& host);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

      private:
        Host* previous_;
    };

    // Console. The default sink writes formatted lines to standard output.
    void set_console(ConsoleSink sink);
    void console(ConsoleKind kind, std::string_view label, std::string_view text);

    // Scheduler (virtual time in milliseconds, starting at 0).
    double now() const;
    // Moves time on by ms, running every clock that falls due in time order (equal times in
    // the order they were set), and the deferred work after each. Time ends at now() + ms.
    void advance(double ms);
    // Runs clocks until none is pending, but not past now() + max_ms. Returns true when it
    // stopped because nothing was pending.
    bool run(double max_ms);
    // Runs deferred work (defer before defer_low) until none is left; time does not move.
    void drain();
    bool clocks_pending() const;
    // Real-time mode: advance() and run() wait for the wall clock before each clock fires.
    void set_realtime(bool on);
    bool realtime() const;

    // Loads a module file by path: dlopen, then ext_main with "#I" bound to the file's base
    // name (scrivlet.so -> the symbol "scrivlet"). A file already loaded in this process is not
    // loaded again (ext_main runs once per file per process), and that is a success.
    Result<void> load_module(const std::string& path);
    // Loads every *.so in a folder, in name order. One file that fails does not keep the others
    // from loading; the error then holds a line for each file that failed.
    Result<void> load_modules_in(const std::string& folder);

    // The top patcher (an object of class "patcher"), made with the host.
    vyr_object* top_patcher();

    // Tracing.
    void set_trace_hook(TraceHook hook);
    void set_traced(vyr_object* x, bool on);
    bool traced(vyr_object* x) const;

    // The default folder for file names (the runner's --dir). Empty means the current one.
    void set_default_folder(std::string folder);
    const std::string& default_folder() const;

    HostState& state() { return *state_; }

  private:
    std::unique_ptr<HostState> state_;
    Host* made_over_; // the host bound on the making thread before this one
};

// Collects console lines (formatted) while it lives; restores the previous sink at the end.
class ConsoleCapture {
  public:
    explicit ConsoleCapture(Host& host);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string> take();

  private:
    Host& host_;
    ConsoleSink previous_;
    std::vector<std::string> lines_;
};

// ---------------------------------------------------------------------------------------------
// Text of atoms: integers plain, floats with %g, symbols by name (trace and print lines).

std::string atom_text(const vyr_atom& a);
std::string atoms_text(std::span<const vyr_atom> atoms);
// Parses text into atoms (as atom_setparse does).
std::vector<vyr_atom> parse_atoms(std::string_view text);
// Sends a message as a message box would: a first atom that is a number makes it int, float
// or list (a selector symbol first sends that selector with the rest). Returns 0 or non-zero
// after a console error.
vyr_err send_message(vyr_object* to, std::span<const vyr_atom> message);

// ---------------------------------------------------------------------------------------------
// Patchers. A patcher holds boxes in creation order, each under a unique name, and the
// connections between them. Freeing a patcher frees its boxes (newest first).

// Creates a box of class `classname` (box namespace, else non-box) from `args` inside
// `patcher`, named `name`. Returns the box (owned by the patcher, never null).
Result<vyr_object*> patcher_create_box(vyr_object* patcher, vyr_symbol* name, vyr_symbol* classname,
                                       std::span<const vyr_atom> args);
// Adopts an object made elsewhere (newobject_sprintf) as a box of `patcher`. `name` may be
// null or empty: the patcher gives it a fresh one. Fails when the name is taken (the box then
// stays the caller's).
Result<void> patcher_adopt_box(vyr_object* patcher, vyr_object* box, vyr_symbol* name);
// The patcher being filled while a box's constructor runs (jbox_new reads it), or null.
vyr_object* patcher_under_construction();
vyr_object* patcher_find_box(vyr_object* patcher, vyr_symbol* name);
std::vector<vyr_object*> patcher_boxes(vyr_object* patcher);
// The patcher that holds x, and x's name in it (null when x is in none).
vyr_object* box_patcher(vyr_object* x);
vyr_symbol* box_name(vyr_object* x);
// Connects outlet `outlet` of `from` to inlet `inlet` of `to`.
Result<void> patcher_connect(vyr_object* from, long outlet, vyr_object* to, long inlet);
void patcher_disconnect(vyr_object* from, long outlet, vyr_object* to, long inlet);
// Frees every box of the patcher (newest first).
void patcher_clear(vyr_object* patcher);
// The class of patchers, so that other rooms can add their methods and attributes to it.
vyr_class* patcher_class();

// ---------------------------------------------------------------------------------------------
// Inlets and outlets of an object

long object_inlet_count(void* x);
long object_outlet_count(void* x);
// The outlet at `index` counted from 0 at the left, or null.
void* object_outlet(void* x, long index);

// ---------------------------------------------------------------------------------------------
// Per-object and per-class data of other host rooms (the box layer keeps its box data here).
// An extension is destroyed when its object is freed, after the class's destructor ran.
// `key` is any address unique to the room (the address of a static in its file).

struct Extension {
    virtual ~Extension() = default;
};
Extension* object_extension(void* x, const void* key);
void object_set_extension(void* x, const void* key, std::unique_ptr<Extension> ext);
Extension* class_extension(vyr_class* c, const void* key);
void class_set_extension(vyr_class* c, const void* key, std::unique_ptr<Extension> ext);

// A unique serial number of a live object (never reused in a process); 0 for null or for an
// object that was freed (safe to ask: the record is not read).
uint64_t object_serial(void* x);
// True while x is an object made by object_alloc and not yet freed. Cheap (hash lookup).
bool object_is_live(const void* x);

// ---------------------------------------------------------------------------------------------
// Classes and attributes, for the box layer and the file layer

// The class's attributes in the order they were added (attribute objects).
std::vector<void*> class_attributes(vyr_class* c);
// An attribute's name, type and flags.
vyr_symbol* attr_name(void* attr);
vyr_symbol* attr_type(void* attr);
long attr_flags(void* attr);
// Sets x's attribute from atoms through the attribute interface (clip, custom setter,
// "attr_modified"). `by_user` refuses attributes marked VYR_ATTR_SET_OPAQUE_USER.
vyr_err attr_set(void* x, void* attr, std::span<const vyr_atom> atoms, bool by_user = false);
// Reads x's attribute as atoms.
std::vector<vyr_atom> attr_get(void* x, void* attr);
// Sets every class attribute of x that has a "default" property to that default.
void attr_apply_defaults(void* x);
// A registered class: whether it is registered as a box class (else as another object's), and
// the module that registered it (its class word, "scrivlet"), null for the host's own.
struct RegisteredClass {
    vyr_class* c = nullptr;
    vyr_symbol* name = nullptr;
    bool box = false;
    vyr_symbol* module = nullptr;
};
// Every registered class, by name (boxes first among classes of one name).
std::vector<RegisteredClass> registered_classes();
// The method names of a class in the order they were added.
std::vector<vyr_symbol*> class_method_names(vyr_class* c);
// The argument form of a class's method (VYR_A_*), or -1 when the class has no such method.
int class_method_form(vyr_class* c, vyr_symbol* name);
// The edit commands of a class (class_addcommand) in the order they were added.
std::vector<vyr_symbol*> class_command_names(vyr_class* c);
// Runs x's handler of edit command `cmd` (long h(x)) and returns its answer. Fails when x's
// class has no such command with a handler.
Result<long> object_run_command(void* x, vyr_symbol* cmd);

} // namespace vyr
