// Symbols, atoms, classes, objects, messages, attributes, notifications and global names.
//
// Each call says which threads may make it (the threading model is in sched.h):
//   "Any thread": it takes what locks it needs, or touches only what it is given.
//   "Main thread": the thread that drives the host (windows, dialogs, deferred work).
//   "Main or scheduler thread": a thread on which the host runs module code, under its lock.
// A method that a call runs (a handler, a listener's "notify", a setter, a constructor) runs
// on the calling thread. "while ext_main runs": class set-up, at the module's loading.
#ifndef VYR_OBJECT_H
#define VYR_OBJECT_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Symbols

// Returns the one symbol of this name, creating it on first use. Never null; lives forever.
// Any thread.
vyr_symbol* gensym(const char* name);
// Returns a symbol that no one has used yet ("u" followed by digits). Lives forever.
// Any thread.
vyr_symbol* symbol_unique(void);
// Returns the translation of a user-interface text; headless hosts return gensym(text).
// Any thread.
vyr_symbol* gensym_tr(const char* text);

// The host's words that modules compare against or send. Filled once; owned by the host.
typedef struct vyr_common_symbols {
    vyr_symbol* s_box;           // "box": namespace of classes that live in patchers
    vyr_symbol* s_nobox;         // "nobox": namespace of other classes
    vyr_symbol* s_empty;         // ""
    vyr_symbol* s_bang;          // "bang"
    vyr_symbol* s_int;           // "int"
    vyr_symbol* s_float;         // "float"
    vyr_symbol* s_list;          // "list"
    vyr_symbol* s_anything;      // "anything"
    vyr_symbol* s_notify;        // "notify": the listener method of notifications
    vyr_symbol* s_free;          // "free": notification sent to listeners of an object being freed
    vyr_symbol* s_attr_modified; // "attr_modified": an attribute was set; data: the attribute
    vyr_symbol* s_modified; // "modified": a box's value changed by the user; data: atoms or null
    vyr_symbol* s_globalsymbol_binding; // "globalsymbol_binding": data: the object now bound
    vyr_symbol* s_getname;              // "getname": asks an attribute for its name
    vyr_symbol* s_open;                 // "open"
    vyr_symbol* s_value;                // "value"
    vyr_symbol* s_orientation;          // "orientation"
    vyr_symbol* s_patching_rect;        // "patching_rect": a box's rectangle in its patcher
    vyr_symbol* s_patcher;              // "patcher": the host's patcher class
    vyr_symbol* s_front;         // "front": shows a patcher's window and brings it to the front
    vyr_symbol* s_window;        // "window": a patcher's window-configuration message
    vyr_symbol* s_locked;        // "locked": a patcher's lock attribute (long)
    vyr_symbol* s_enablehscroll; // "enablehscroll": patcher view scrolls horizontally (char)
    vyr_symbol* s_enablevscroll; // "enablevscroll": patcher view scrolls vertically (char)
    vyr_symbol* s_firstview;     // "firstview": a patcher's first view (object attribute)
    vyr_symbol* s_owner;         // "owner": the object a view sends its edit commands to
    vyr_symbol* s_rect;          // "rect": a view's rectangle in its window
    vyr_symbol* s_save;          // "save": the method a box appends its saved lines with
    vyr_symbol* s_dblclick;      // "dblclick"
    vyr_symbol* s_paint;         // "paint"
    vyr_symbol* s_assist;        // "assist"
    // Words of the host's patcher windows and standard boxes.
    vyr_symbol* s_getvalueof;          // "getvalueof": a box's value query (see object_getvalueof)
    vyr_symbol* s_clear;               // "clear": the edit command "clr" as sent to a box
    vyr_symbol* s_refresh;             // "refresh": asks a pianoroll to show its list again
    vyr_symbol* s_lockscroll;          // "lockscroll": a pianoroll's scroll-lock attribute (char)
    vyr_symbol* s_pianoroll_position;  // "pianoroll_position": data: time and pitch atoms
    vyr_symbol* s_pianoroll_selection; // "pianoroll_selection": data: eight value atoms
    vyr_symbol* s_getcommandenabled;   // "getcommandenabled"
} vyr_common_symbols;

// Returns the host's common symbols. Owned by the host; valid for the life of the process.
// Any thread.
vyr_common_symbols* common_symbols_gettable(void);

// ---------------------------------------------------------------------------------------------
// Atoms

// The atom calls touch only the atom they are given, which stays the caller's. Any thread.
void atom_setlong(vyr_atom* a, vyr_long n);
void atom_setfloat(vyr_atom* a, double f);
void atom_setsym(vyr_atom* a, vyr_symbol* s);
void atom_setobj(vyr_atom* a, void* o);
// Integer value of an atom: floats truncate toward zero; anything else gives 0.
vyr_long atom_getlong(const vyr_atom* a);
// Float value of an atom: integers convert; anything else gives 0.
double atom_getfloat(const vyr_atom* a);
// Symbol of an atom, or the empty symbol when it holds none.
vyr_symbol* atom_getsym(const vyr_atom* a);
void* atom_getobj(const vyr_atom* a);
// Parses text into atoms (blank-separated; numbers become integers or floats, text in double
// quotes one symbol). With *argv null, allocates the array with sysmem_newptr (the caller frees
// it with sysmem_freeptr); otherwise fills at most *argc atoms of the caller's array.
// Any thread.
vyr_err atom_setparse(long* argc, vyr_atom** argv, const char* text);
// Writes the atoms as text into a new sysmem_newptr buffer that the caller frees.
// Any thread.
vyr_err atom_gettext(long argc, const vyr_atom* argv, long* textsize, char** text, long flags);

// ---------------------------------------------------------------------------------------------
// Classes
//
// Constructor signatures by argument form (the first type after `size`, VYR_A_NOTHING for none):
//   none:       void* new(void)
//   DEFLONG:    void* new(vyr_long n)
//   DEFFLOAT:   void* new(double f)
//   DEFSYM:     void* new(vyr_symbol* s)
//   GIMME:      void* new(vyr_symbol* classname, long argc, vyr_atom* argv)
// The destructor is void free(void* x); it must not free the record itself.
// Method signatures by argument form (class_addmethod); x is the record:
//   none:       void m(x)
//   LONG/DEFLONG: void m(x, vyr_long n)
//   FLOAT/DEFFLOAT: void m(x, double f)
//   SYM/DEFSYM: void m(x, vyr_symbol* s)
//   GIMME:      void m(x, vyr_symbol* selector, long argc, vyr_atom* argv)
//   CANT:       any; callers cast (see the signatures below for the host's own calls)
// Handlers. The atoms a handler receives are the sender's: valid until the handler returns,
// never freed by it, to be copied when it keeps them. A GIMME handler gets a copy of its own
// that it may write into; the selector and every symbol live forever.
// Host calls of internal methods (all CANT):
//   "notify":   vyr_err m(x, vyr_symbol* sendername, vyr_symbol* msg, void* sender, void* data)
//   "save":     void m(x, vyr_binbuf* b)
//   "savedlines": void m(x, long giving)
//               a patch being loaded gives the box the lines it saved: 1 just after the box
//               is made, before them; 0 once the last has been given (also when loading
//               stops early). A box may gather what its lines make and finish it at 0.
//   "assist":   void m(x, void* box, long io /*1 inlet, 2 outlet*/, long index, char* text512)
//   "dblclick": void m(x)
//   "paint":    void m(x, vyr_object* view)
//   "mousedown", "mousedrag", "mouseup", "mouseenter", "mousemove", "mouseleave":
//               void m(x, vyr_object* view, vyr_pt pt, long modifiers)
//   "mousewheel": long m(x, vyr_object* view, vyr_pt pt, long modifiers, double dx, double dy)
//   "oksize":   long m(x, vyr_rect* proposed)   (may change *proposed)
//   "key":      long m(x, vyr_object* view, const char* name, long modifiers, const char* text)
//               a key that no command took, for the box that took the last press; `name` the
//               key's name ("a", "Delete", "Left", "Return"), `text` what it types (UTF-8, ""
//               for none), modifiers Ctrl 1, Shift 2, Alt 8; non-zero when the box took it
//   "getcommandenabled": long m(x, vyr_symbol* cmd, long* unused, void* unused)
//               for a box that carries out menu commands (a method of the command's name,
//               no arguments): 1 when the command can run now
//   "updatecommand": long m(x, vyr_symbol* cmd, long* enabled, void* extra)

// Creates a class. `size` is the record size (its first member the object or box header).
// The argument types follow `menufn`, ending with VYR_A_NOTHING (0). Returns null on failure.
// The class belongs to the host from then on (never freed). Main thread, while ext_main runs.
vyr_class* class_new(const char* name, vyr_method newfn, vyr_method freefn, long size,
                     vyr_method menufn, short type, ...);
// Adds a method; the argument forms follow the name, ending with 0. At most one form besides
// GIMME/CANT. A later method of the same name replaces the earlier one.
// Main thread, while ext_main runs.
vyr_err class_addmethod(vyr_class* c, vyr_method m, const char* name, ...);
// Registers the class under `name_space` (s_box or s_nobox). Returns 0, or non-zero when a class
// of that name is already registered there.
// Main thread, while ext_main runs.
vyr_err class_register(vyr_symbol* name_space, vyr_class* c);
// Class flags.
#define VYR_CLASS_FLAG_BOX 1
#define VYR_CLASS_FLAG_NEWDICTIONARY 4 // the constructor takes the box's attribute dictionary
// Main thread, while ext_main runs.
void class_addflags(vyr_class* c, long flags);
// Any thread.
vyr_symbol* class_nameget(vyr_class* c);
// Null when none. Any thread.
vyr_class* class_findbyname(vyr_symbol* name_space, vyr_symbol* classname);
// Looks up a class's extra table by name. "methods" gives the hashtab of the class's methods,
// keyed by message symbol, whose values are method objects (attributes can be added to them
// with object_addattr_parse). Returns null when there is none. Owned by the class.
// Main or scheduler thread.
void* class_extra_lookup(vyr_class* c, vyr_symbol* name);
// Adds an edit command (cut, copy...). handler: long h(x); enabler: long e(x, vyr_symbol* cmd,
// long* enabled, void* extra). `arg` is passed back untouched as `extra`.
// Main thread, while ext_main runs.
vyr_err class_addcommand(vyr_class* c, vyr_method handler, vyr_method enabler, long arg,
                         const char* name);

// ---------------------------------------------------------------------------------------------
// Objects

// Allocates a zero-filled record of class c and fills its header. Returns null without memory.
// The record is the caller's until object_free. Main or scheduler thread.
void* object_alloc(vyr_class* c);
// Creates an object of the class registered under classname in name_space, by its constructor.
// Returns the object (owned by the caller, freed with object_free) or null, after a console error.
// The atoms stay the caller's. Main or scheduler thread; the constructor runs on it.
void* object_new_typed(vyr_symbol* name_space, vyr_symbol* classname, long argc, vyr_atom* argv);
// Frees an object: the object-freed notification ("free") goes to every listener first, then
// the destructor runs, then the host frees the record. Null is ignored.
// Main or scheduler thread; the listeners and the destructor run on it.
vyr_err object_free(void* x);
void freeobject(vyr_object* x);
// Main or scheduler thread.
vyr_symbol* object_classname(void* x);
// Sends message s to x with up to four pointer-sized arguments. A typed method of no argument
// is called as m(x); an internal method as m(x, p1, p2, p3, p4). Returns the method's result,
// or null after a console error when x does not understand s.
// The method runs on the calling thread. Main or scheduler thread.
void* object_method_imp(void* x, vyr_symbol* s, void* p1, void* p2, void* p3, void* p4);
// Sends a typed message, converting the atoms to the method's argument form. An attribute's
// name sets that attribute. `rv` (may be null) receives a result atom. Returns 0, or non-zero
// after a console error ("doesn't understand").
// The atoms stay the caller's (see "Handlers" above). The method runs on the calling
// thread. Main or scheduler thread.
vyr_err object_method_typed(void* x, vyr_symbol* s, long argc, vyr_atom* argv, vyr_atom* rv);
// Parses text into atoms and sends them as object_method_typed does.
// Main or scheduler thread.
vyr_err object_method_parse(void* x, vyr_symbol* s, const char* text, vyr_atom* rv);
// Direct calls: the object that implements s for x (x itself, or null when none) and its method.
// Main or scheduler thread.
void* object_method_direct_getobject(void* x, vyr_symbol* s);
vyr_method object_method_direct_getmethod(void* x, vyr_symbol* s);
// True when x's class has a method called s.
// Main or scheduler thread.
long object_hasmethod(void* x, vyr_symbol* s);
// Asks the enabler of edit command `cmd` of x (see class_addcommand); returns its result, or 0.
// Main thread.
long object_commandenabled(void* x, vyr_symbol* cmd, long* enabled, void* extra);
// A box's value as atoms (a number box's number): allocates *argv with sysmem_newptr unless it
// is non-null. Returns 0, or non-zero when x has no value.
// Main or scheduler thread.
vyr_err object_getvalueof(void* x, long* argc, vyr_atom** argv);

// ---------------------------------------------------------------------------------------------
// Attributes
//
// Attribute types (symbols): "char", "long", "atom_long", "float32", "float64", "symbol",
// "object", "atom". Fields they are stored in: "char" int8_t, "long" and "atom_long" vyr_long
// (64-bit), "float32" float, "float64" double, "symbol" vyr_symbol*, "object" void*, "atom"
// vyr_atom. Setter: vyr_err set(x, void* attr, long argc, vyr_atom* argv).
// Getter: vyr_err get(x, void* attr, long* argc, vyr_atom** argv) (allocates *argv when null).
// Every set through the attribute interface (a message of the attribute's name, the
// object_attr_set* calls, attr_args_process, attr_dictionary_process) sends "attr_modified" to
// the object's listeners, with the attribute object as data. The attribute object answers
// "getname" (object_method_imp) with its name symbol.

#define VYR_ATTR_FLAGS_NONE 0
#define VYR_ATTR_SET_OPAQUE_USER 512 // messages cannot set it; only the object does

// Makes an attribute stored at `offset` in the record. Owned by the class once added.
// Main thread, while ext_main runs.
void* attr_offset_new(const char* name, vyr_symbol* type, long flags, vyr_method get,
                      vyr_method set, long offset);
// An array attribute of up to `maxsize` elements; `offsetcount` 0 means a fixed size of maxsize.
// Main thread, while ext_main runs.
void* attr_offset_array_new(const char* name, vyr_symbol* type, long maxsize, long flags,
                            vyr_method get, vyr_method set, long offsetcount, long offset);
// Main thread, while ext_main runs.
vyr_err class_addattr(vyr_class* c, void* attr);
// Adds a property to a class attribute, parsed from text: "label", "default", "defaultname",
// "save", "paint", "style", "enumvals", "invisible", "undocumented"... `type` is the property's
// type ("long", "symbol", "float64", "s"...).
// Main thread, while ext_main runs.
vyr_err class_attr_addattr_parse(vyr_class* c, const char* attrname, const char* propname,
                                 vyr_symbol* type, long flags, const char* text);
// Adds an attribute, parsed from text, to an object (used on method objects: "label").
// Main thread.
vyr_err object_addattr_parse(void* x, const char* name, vyr_symbol* type, long flags,
                             const char* text);
// Clips every set of the attribute to [min, max] (only the ends whose flag is set).
// Main thread, while ext_main runs.
vyr_err attr_addfilter_clip(void* attr, double min, double max, long usemin, long usemax);
// Applies "@name value..." pairs from creation arguments to x.
// The atoms stay the caller's. From a constructor, on the main or scheduler thread.
vyr_err attr_args_process(void* x, short argc, vyr_atom* argv);
// Finds attribute `name` of x's class, or null.
// The attribute object is owned by its class (or its object). Main or scheduler thread.
void* object_attr_get(void* x, vyr_symbol* name);
// Property of an attribute as atoms ("label", "default"...); null when it has none. Owned by the
// attribute.
// Main or scheduler thread.
const vyr_atom* attr_property(void* attr, vyr_symbol* property, long* argc);

// By name: 0, or non-zero when x has no such attribute or refuses the value. A getter of a
// list allocates *argv with sysmem_newptr when it is null (the caller frees it); a getter of
// one value answers 0 (null for a symbol or an object) when there is none. The atoms set
// stay the caller's. The setters and listeners run on the calling thread. Main or scheduler
// thread.
vyr_err object_attr_setvalueof(void* x, vyr_symbol* name, long argc, vyr_atom* argv);
vyr_err object_attr_getvalueof(void* x, vyr_symbol* name, long* argc, vyr_atom** argv);
vyr_err object_attr_setlong(void* x, vyr_symbol* name, vyr_long n);
vyr_long object_attr_getlong(void* x, vyr_symbol* name);
vyr_err object_attr_setfloat(void* x, vyr_symbol* name, double f);
double object_attr_getfloat(void* x, vyr_symbol* name);
vyr_err object_attr_setchar(void* x, vyr_symbol* name, char c);
char object_attr_getchar(void* x, vyr_symbol* name);
vyr_err object_attr_setsym(void* x, vyr_symbol* name, vyr_symbol* s);
vyr_symbol* object_attr_getsym(void* x, vyr_symbol* name);
vyr_err object_attr_setobj(void* x, vyr_symbol* name, void* o);
void* object_attr_getobj(void* x, vyr_symbol* name);
// Reads up to `max` floats of an array attribute; returns how many it read.
// Main or scheduler thread.
long object_attr_getfloat_array(void* x, vyr_symbol* name, long max, float* vals);
// Main or scheduler thread.
vyr_err object_attr_setfloat_array(void* x, vyr_symbol* name, long count, const float* vals);
// Main or scheduler thread.
vyr_err object_attr_get_rect(void* x, vyr_symbol* name, vyr_rect* r);
// Main or scheduler thread.
vyr_err object_attr_set_rect(void* x, vyr_symbol* name, const vyr_rect* r);

// ---------------------------------------------------------------------------------------------
// Notifications

// Attaches `listener` to `source` (looked up as an object pointer; `name_space` is kept for
// the caller's record). Attaching twice has no further effect. Returns 0.
// Neither side owns the other: a listener that is freed is detached, and a source's end
// reaches its listeners as "free". Main or scheduler thread.
vyr_err object_attach_byptr_register(void* listener, void* source, vyr_symbol* name_space);
// Main or scheduler thread.
vyr_err object_detach_byptr(void* listener, void* source);
// Calls the "notify" method of every listener of `source`, synchronously, in the order they
// attached, with the source's class name as sender name. Listeners may detach themselves or
// others, or free objects, while being notified.
// `data` stays the sender's; it is valid during the call only. Main or scheduler thread.
vyr_err object_notify(void* source, vyr_symbol* msg, void* data);
// How many listeners are attached to `source` (0 for anything that is not an object), and
// whether `listener` is one of them: a source that makes many changes at once may skip
// announcing them when nobody but itself would hear.
// Main or scheduler thread.
long object_listener_count(void* source);
char object_is_attached(void* listener, void* source);

// ---------------------------------------------------------------------------------------------
// Global names

// Binds x under `name` (sets the symbol's bound-object slot) and sends "globalsymbol_binding"
// with x as data to every object that referenced the name while nothing was bound. Returns 0,
// or non-zero when another object is bound there.
// The name does not own x; when x is freed the name becomes free. Main or scheduler thread.
vyr_err globalsymbol_bind(void* x, const char* name, long flags);
// Main or scheduler thread.
void globalsymbol_unbind(void* x, const char* name, long flags);
// Counts a reference by x to `name`; returns the object bound there when its class is
// `classname`, else null (x will then hear of a later binding).
// Main or scheduler thread.
void* globalsymbol_reference(void* x, const char* name, const char* classname);
// Main or scheduler thread.
void globalsymbol_dereference(void* x, const char* name, const char* classname);

// ---------------------------------------------------------------------------------------------
// Memory and text

// Returns `size` bytes, zeroed, or null. Free with sysmem_freeptr. Any thread.
void* sysmem_newptr(long size);
// Fills out[0..n-1] with n zeroed blocks of `size` bytes, each freed with sysmem_freeptr like
// any other, in ascending address order as far as the allocator can, at a fraction of the
// cost of n sysmem_newptr calls. Returns how many it made: fewer than n only when memory runs
// out, the rest of out untouched. n <= 0 (or a negative size) makes none. Fault injection and
// byte counts take each block as one sysmem_newptr call: a batch in which the k-th allocation
// is made to fail holds k - 1 blocks. Any thread.
long sysmem_newptrs(long size, long n, void** out);
// Null without memory (p is then untouched). Any thread.
void* sysmem_resizeptr(void* p, long size);
// Null is ignored. Any thread.
void sysmem_freeptr(void* p);
// Copies `bytes` bytes from src to dst (source first).
// Any thread.
void sysmem_copyptr(const void* src, void* dst, long bytes);
// snprintf that always terminates the buffer (also when the text is cut). Returns the length
// of the text written.
// Any thread.
long snprintf_zero(char* buf, size_t size, const char* fmt, ...) VYR_PRINTF(3, 4);

// ---------------------------------------------------------------------------------------------
// Console. Lines are attributed to x's class name ("CLASS: text", "CLASS: error: text").

// On a thread with no host bound, the line goes to standard error. Any thread.
void object_post(void* x, const char* fmt, ...) VYR_PRINTF(2, 3);
void object_error(void* x, const char* fmt, ...) VYR_PRINTF(2, 3);
void post(const char* fmt, ...) VYR_PRINTF(1, 2);
void error(const char* fmt, ...) VYR_PRINTF(1, 2);

// The entry point a module exports. Called once after the module is loaded; while it runs,
// the bound-object slot of "#I" holds the module's class word (a vyr_symbol*, cast).
typedef void (*vyr_ext_main)(void* module);

#ifdef __cplusplus
}
#endif

#endif
