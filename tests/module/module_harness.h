// A small fixture for tests (and benchmarks) of the module: a fresh host with the module
// loaded, its console lines captured, objects made by class name and atoms, messages sent as
// text, and listener objects that record the notifications they hear.
//
//     module_harness h;
//     vyr_object* seq = h.make_box("scrivlet", "melody");
//     h.send(seq, "list 0 60 100");
//     listener& l = h.listen_to(seq_list);
//     EXPECT_EQ(l.count("event.create"), 1);
//
// Header only, so that benchmark programs can use it too. Main thread only.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vyr/vyr.h>

#include "../../host/runtime.h"

#ifndef VYR_MODULE
#error "VYR_MODULE must give the path of the built module"
#endif

namespace harness {

// One notification as the listener's "notify" received it. `data` is only as valid as the
// sender made it: copy what you need inside on_notify.
struct heard {
    vyr_object* sender = nullptr;
    std::string message;
    void* data = nullptr;
};

class listener;

// The record of the host class "harnesslistener".
struct listener_record {
    vyr_object ob;
    listener* owner;
};

// An object of the test's own that hears a source's notifications. It records each one and
// then calls on_notify (when set), which may act on the source as a real listener would.
class listener {
  public:
    std::vector<heard> notes;
    std::function<void(const heard&)> on_notify;

    listener() {
        record_ = static_cast<listener_record*>(
            object_new_typed(common_symbols_gettable()->s_nobox, gensym(class_name), 0, nullptr));
        if (record_) record_->owner = this;
    }
    ~listener() {
        if (record_) {
            record_->owner = nullptr;
            object_free(record_);
        }
    }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;

    vyr_object* object() const { return &record_->ob; }
    void attach(void* source) {
        object_attach_byptr_register(record_, source, common_symbols_gettable()->s_nobox);
    }
    void detach(void* source) { object_detach_byptr(record_, source); }

    // The messages heard, in order ("event.create", "event.modify"...).
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const heard& n : notes)
            out.push_back(n.message);
        return out;
    }
    long count(const std::string& message) const {
        long n = 0;
        for (const heard& h : notes)
            n += h.message == message;
        return n;
    }
    void clear() { notes.clear(); }

    static constexpr const char* class_name = "harnesslistener";

    // Registers the listener class once per process (classes outlive hosts).
    static void register_class() {
        static bool done = false;
        if (done) return;
        done = true;
        vyr_class* c = class_new(class_name, VYR_METHOD(&listener::make), nullptr,
                                 sizeof(listener_record), nullptr, VYR_A_NOTHING);
        class_addmethod(c, VYR_METHOD(&listener::notify), "notify", VYR_A_CANT, VYR_A_NOTHING);
        class_register(common_symbols_gettable()->s_nobox, c);
    }

  private:
    listener_record* record_ = nullptr;

    static void* make() {
        static vyr_class* c =
            class_findbyname(common_symbols_gettable()->s_nobox, gensym(class_name));
        return object_alloc(c);
    }
    static vyr_err notify(listener_record* x, vyr_symbol*, vyr_symbol* msg, void* sender,
                          void* data) {
        if (!x->owner) return VYR_ERR_NONE;
        listener& self = *x->owner;
        self.notes.push_back({static_cast<vyr_object*>(sender), msg->s_name, data});
        if (self.on_notify) self.on_notify(self.notes.back());
        return VYR_ERR_NONE;
    }
};

// A host of its own for one test, with the module loaded (once per process) and the console
// captured. Objects made here are freed, newest first, when the harness ends.
class module_harness {
  public:
    module_harness() : host_(std::make_unique<vyr::Host>()) {
        capture_ = std::make_unique<vyr::ConsoleCapture>(*host_);
        load_error_ = host_->load_module(VYR_MODULE).error();
        listener::register_class();
    }
    ~module_harness() {
        listeners_.clear();
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
            if (vyr::object_is_live(*it)) object_free(*it);
        owned_.clear();
        capture_.reset();
        host_.reset();
    }
    module_harness(const module_harness&) = delete;
    module_harness& operator=(const module_harness&) = delete;

    // Empty when the module loaded, else why not.
    const std::string& load_error() const { return load_error_; }
    vyr::Host& host() { return *host_; }

    // Console lines so far ("CLASS: text", "CLASS: error: text"), and taking them.
    const std::vector<std::string>& console() const { return capture_->lines(); }
    std::vector<std::string> take_console() { return capture_->take(); }

    // A box of the top patcher, of class `classname`, made from `args` (atoms as text), as a
    // patcher line would make it, or why it could not be made.
    vyr::Result<vyr_object*> try_make_box(const char* classname, const std::string& args = "") {
        std::vector<vyr_atom> atoms = vyr::parse_atoms(args);
        std::string box_name = "harnessbox" + std::to_string(++boxes_made_);
        return vyr::patcher_create_box(host_->top_patcher(), gensym(box_name.c_str()),
                                       gensym(classname), atoms);
    }
    // The same, null when it could not be made.
    vyr_object* make_box(const char* classname, const std::string& args = "") {
        return try_make_box(classname, args).value_or(nullptr);
    }

    // An object of the non-box namespace (a shared list, a window), freed with the harness
    // unless the test frees it first with free().
    vyr_object* make_object(const char* classname, const std::string& args = "") {
        std::vector<vyr_atom> atoms = vyr::parse_atoms(args);
        auto* x = static_cast<vyr_object*>(object_new_typed(
            common_symbols_gettable()->s_nobox, gensym(classname), static_cast<long>(atoms.size()),
            atoms.empty() ? nullptr : atoms.data()));
        if (x) owned_.push_back(x);
        return x;
    }
    void free(vyr_object* x) {
        std::erase(owned_, x);
        object_free(x);
    }

    // Sends a message as a message box would ("list 0 60 100", "clear", "12").
    vyr_err send(vyr_object* to, const std::string& message) {
        std::vector<vyr_atom> atoms = vyr::parse_atoms(message);
        return vyr::send_message(to, atoms);
    }

    // A listener attached to `source`, living as long as the harness.
    listener& listen_to(void* source) {
        listeners_.push_back(std::make_unique<listener>());
        listeners_.back()->attach(source);
        return *listeners_.back();
    }

    // The object bound under a name (a shared list by its sequencer's name), or null.
    static vyr_object* bound(const char* name) { return gensym(name)->s_thing; }

    // A direct call of an internal method, cast to the signature its documentation gives.
    template <class Fn> static Fn method(void* x, const char* name) {
        return vyr_function<Fn>(object_method_direct_getmethod(x, gensym(name)));
    }

  private:
    std::unique_ptr<vyr::Host> host_;
    std::unique_ptr<vyr::ConsoleCapture> capture_;
    std::string load_error_;
    std::vector<vyr_object*> owned_;
    std::vector<std::unique_ptr<listener>> listeners_;
    long boxes_made_ = 0;
};

} // namespace harness
