// The host's internal records: classes, per-object state, attributes, the process registry.
// Only host/ sources include this.
#pragma once

#include "containers/flat_map.h"
#include "runtime.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyr {

struct Attribute;
struct Outlet;
struct Inlet;

// One method of a class. `form` is the argument form (VYR_A_NOTHING for none).
struct MethodEntry {
    vyr_method fn = nullptr;
    int form = VYR_A_NOTHING;
    vyr_object* method_object = nullptr; // the entry of the class's "methods" table
};

struct Command {
    vyr_symbol* name = nullptr;
    vyr_method handler = nullptr;
    vyr_method enabler = nullptr;
    long arg = 0;
};

// Attribute properties in the order they were added (later ones of a name replace earlier).
struct Properties {
    std::vector<std::pair<vyr_symbol*, std::vector<vyr_atom>>> items;
    const std::vector<vyr_atom>* find(vyr_symbol* name) const;
    void set(vyr_symbol* name, std::vector<vyr_atom> atoms);
};

using Extensions = std::vector<std::pair<const void*, std::unique_ptr<Extension>>>;

} // namespace vyr

struct vyr_class {
    vyr_symbol* name = nullptr;
    vyr_method newfn = nullptr;
    vyr_method freefn = nullptr;
    long size = 0;
    int ctor_form = VYR_A_NOTHING;
    long flags = 0;
    vyr_symbol* name_space = nullptr; // where it is registered, or null
    vyr_symbol* module = nullptr;     // the class word of the module that registered it
    std::unordered_map<vyr_symbol*, vyr::MethodEntry> methods;
    // The same entries by symbol in an open-addressing table: every message looks its method
    // up here, so the lookup is a multiply and a probe, not a division and a node chase.
    vyr::containers::FlatMap<vyr::MethodEntry*> method_index;
    std::vector<vyr_symbol*> method_order;
    std::vector<std::unique_ptr<vyr::Attribute>> attributes;
    std::unordered_map<vyr_symbol*, vyr::Attribute*> attribute_index;
    std::vector<vyr::Command> commands;
    vyr_hashtab* methods_table = nullptr; // built on first class_extra_lookup("methods")
    vyr::Extensions extensions;
};

struct vyr_object_state {
    uint64_t serial = 0;
    // Notification: who listens to this object, and whom it listens to.
    std::vector<vyr_object*> listeners;
    std::vector<vyr_object*> sources;
    // Attributes added to this one object (object_addattr_parse), with their values.
    std::vector<std::unique_ptr<vyr::Attribute>> own_attributes;
    // Inlets 1.. (the left inlet is the object itself) and outlets, left to right.
    std::vector<std::unique_ptr<vyr::Inlet>> inlets;
    std::deque<std::unique_ptr<vyr::Outlet>> outlets;
    // Connections that end at this object (so that freeing it removes them).
    std::vector<vyr::Outlet*> incoming;
    // Membership of a patcher.
    vyr_object* patcher = nullptr;
    vyr_symbol* box_name = nullptr;
    std::vector<vyr_atom> box_args; // a box's creation arguments (a patch saves them)
    vyr::Extensions extensions;
    bool freeing = false;
};

namespace vyr {

// An attribute object: its header first, so that it answers messages ("getname").
struct Attribute {
    vyr_object ob;
    vyr_symbol* name = nullptr;
    vyr_symbol* type = nullptr;
    long flags = 0;
    vyr_method getter = nullptr;
    vyr_method setter = nullptr;
    long offset = 0;
    bool is_array = false;
    long maxsize = 1;
    long offsetcount = 0; // offset of the element count (a long) for variable arrays; 0: fixed
    bool clip_min = false, clip_max = false;
    double min = 0, max = 0;
    Properties properties;
    // Attributes of one object (not of a class) keep their value here.
    bool object_level = false;
    std::vector<vyr_atom> value;
    ~Attribute();
};

// An inlet n >= 1 made by intin: numbers there arrive as "in<n>".
struct Inlet {
    vyr_object* owner = nullptr;
    long number = 0;
    vyr_symbol* selector = nullptr;
};

struct Connection {
    vyr_object* to = nullptr;
    long inlet = 0;
};

struct Outlet {
    vyr_object* owner = nullptr;
    std::vector<Connection> connections;
};

// What outlives every Host: symbols, classes, loaded modules, the host's own classes. One per
// process, owned by the process: made on first use of Registry::get() and never destroyed
// (modules keep its symbols and classes in their globals until the process ends). Any thread:
// each table is kept under its mutex; a class's own tables (methods, attributes) are written
// while it is registered, before any object of it exists, and only read after.
struct Registry {
    std::mutex symbols_mutex;
    std::unordered_map<std::string, std::unique_ptr<vyr_symbol>> symbols;
    std::deque<std::string> names; // storage of symbol names (stable addresses)
    unsigned long unique_counter = 0;
    vyr_common_symbols common{};

    std::recursive_mutex classes_mutex; // a class's methods table is itself an object of a class
    std::map<std::pair<vyr_symbol*, vyr_symbol*>, vyr_class*> registered; // (namespace, name)
    std::vector<std::unique_ptr<vyr_class>> classes;

    // Every live object, with its serial and the host bound where it was made (null for one
    // made on a thread with no host, and once that host has ended).
    struct LiveObject {
        uint64_t serial = 0;
        Host* host = nullptr;
    };
    std::mutex live_mutex;
    std::unordered_map<const void*, LiveObject> live;
    uint64_t next_serial = 0;
    // How many objects have ended: a caller that saw an object live sees it live still while
    // this has not moved, without a lookup.
    std::atomic<uint64_t> ended{0};

    // Held for the whole of a load, ext_main included: a file is loaded once per process.
    std::recursive_mutex modules_mutex;
    std::map<std::string, void*> modules; // canonical path -> dlopen handle
    vyr_symbol* loading_module = nullptr; // the module whose ext_main runs, or null

    // Host classes.
    vyr_class* attr_class = nullptr;
    vyr_class* method_class = nullptr;
    vyr_class* clock_class = nullptr;

    static Registry& get();
};

// Symbol shorthand for host sources.
inline vyr_symbol* sym(const char* name) {
    return gensym(name);
}
inline vyr_common_symbols& common() {
    return *common_symbols_gettable();
}

// Fills a header for a record the host made itself (attributes, method objects).
void object_init_header(vyr_object* x, vyr_class* c);
// Releases the state of a header made by object_init_header.
void object_release_header(vyr_object* x);

// Dispatch of a typed message to x's method (dispatch.cpp): true when x's class has one.
bool dispatch_typed(vyr_object* x, vyr_symbol* s, long argc, const vyr_atom* argv);
// The console error of a message x's class does not understand (dispatch.cpp).
void report_not_understood(void* x, vyr_symbol* s);
// Sets an attribute from a message of its name (attributes.cpp).
vyr_err attr_set_by_message(void* x, Attribute* a, long argc, const vyr_atom* argv);
// Notification links of an object being freed (notifications.cpp): sends "free" to x's
// listeners, then detaches x from its listeners and its sources.
void notify_freeing(vyr_object* x);
void notify_forget(vyr_object* x);

vyr_object_state* state_of(void* x);
Attribute* find_attribute(void* x, vyr_symbol* name);
const MethodEntry* find_method(vyr_class* c, vyr_symbol* name);

// Function pointers travel as vyr_method: the host's names for the interface's two casts.
template <typename F> F method_cast(vyr_method m) {
    return vyr_function<F>(m);
}
template <typename F> vyr_method as_method(F* f) {
    return VYR_METHOD(f);
}

// Formats printf-style text into a string.
std::string vformat(const char* fmt, va_list ap);

} // namespace vyr
