// The Host: owner of one runtime's state, and the host each thread's C calls act on.
#include "core/host_state.h"
#include "midi/midi_boxes.h"
#include "patcher/patcher.h"
#include "sched/realtime.h"
#include "sched/sched.h"
#include "standard_boxes/list_boxes.h"
#include "standard_boxes/standard_boxes.h"
#include "window/window.h"

#include <cstdio>
#include <cstdlib>

namespace vyr {

namespace {

// The host this thread's C calls act on: set by a Host on the thread that makes it and by
// every Host::Binding (the runtime makes one around each call that runs module code). Every
// C call reads it: in the initial-exec model it is one load off the thread pointer instead of a
// call into the dynamic linker. The runtime library is loaded with the program (or with the
// modules that link it, and its 8 bytes fit the static room the loader keeps for that).
[[gnu::tls_model("initial-exec")]] thread_local Host* bound_host = nullptr;

void stdout_sink(const ConsoleLine& line) {
    std::string text = line.formatted();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

HostState& host_state() {
    return Host::current().state();
}

Host::Binding::Binding(Host& host) : previous_(bound_host) {
    bound_host = &host;
}

Host::Binding::~Binding() {
    bound_host = previous_;
}

Host::Host() : state_(std::make_unique<HostState>()), made_over_(bound_host) {
    state_->owner = this;
    state_->console = stdout_sink;
    bound_host = this;
    // The standard boxes are classes, and classes belong to the process: register them once.
    static bool standard_boxes = [] {
        print_register();
        delay_register();
        midi::register_midi_boxes();
        boxes::register_list_boxes();
        window::install();
        return true;
    }();
    (void)standard_boxes;
    state_->top_patcher = patcher_make_top();
}

Host::~Host() {
    {
        Binding during(*this);
        // The scheduler thread goes before anything it could touch.
        realtime::stop(*this);
    }
    {
        // From now on no other thread finds this host through an object it made.
        Registry& r = Registry::get();
        std::lock_guard lock(r.live_mutex);
        for (auto& [object, entry] : r.live)
            if (entry.host == this) entry.host = nullptr;
    }
    {
        Binding during(*this);
        // Boxes go first: their destructors may still unbind names and unset clocks.
        if (state_->top_patcher) {
            vyr_object* top = state_->top_patcher;
            state_->top_patcher = nullptr;
            object_free(top);
        }
        drain();
        sched_release(*state_);
        globalnames_release(*state_);
    }
    // The thread goes back to the host this one was made over; a host made later over this
    // one and still alive is made over this one's predecessor instead.
    if (bound_host == this) {
        bound_host = made_over_;
        return;
    }
    for (Host* h = bound_host; h; h = h->made_over_)
        if (h->made_over_ == this) {
            h->made_over_ = made_over_;
            break;
        }
}

Host* Host::bound() {
    return bound_host;
}

Host& Host::current() {
    if (!bound_host) {
        // A host call on a thread that no runtime runs: a fault of the embedding program.
        std::fputs("vyr: a host call on a thread with no host bound to it\n", stderr);
        std::abort();
    }
    return *bound_host;
}

void Host::set_console(ConsoleSink sink) {
    state_->console = sink ? std::move(sink) : stdout_sink;
}

void Host::console(ConsoleKind kind, std::string_view label, std::string_view text) {
    ConsoleLine line{kind, std::string(label), std::string(text)};
    if (state_->console) state_->console(line);
}

vyr_object* Host::top_patcher() {
    return state_->top_patcher;
}

std::atomic<bool> any_trace_hook{false};

void Host::set_trace_hook(TraceHook hook) {
    state_->trace_hook = std::move(hook);
    if (state_->trace_hook) any_trace_hook.store(true, std::memory_order_relaxed);
}

void Host::set_traced(vyr_object* x, bool on) {
    if (on)
        state_->traced.insert(x);
    else
        state_->traced.erase(x);
}

bool Host::traced(vyr_object* x) const {
    return state_->traced.count(x) != 0;
}

void Host::set_default_folder(std::string folder) {
    state_->default_folder = std::move(folder);
}

const std::string& Host::default_folder() const {
    return state_->default_folder;
}

ConsoleCapture::ConsoleCapture(Host& host) : host_(host), previous_(host.state().console) {
    host_.set_console([this](const ConsoleLine& line) { lines_.push_back(line.formatted()); });
}

ConsoleCapture::~ConsoleCapture() {
    host_.set_console(previous_);
}

std::vector<std::string> ConsoleCapture::take() {
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

} // namespace vyr
