// The Host: owner of one runtime's state, and the choice of the current one.
#include "core/host_state.h"

#include <algorithm>
#include <cstdio>

namespace vyr {

namespace {

// Live hosts, oldest first; the newest is the current one.
std::vector<Host*>& live_hosts() {
    static std::vector<Host*> hosts;
    return hosts;
}

void stdout_sink(const ConsoleLine& line) {
    std::string text = line.formatted();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Defined by the rooms that keep state in the host.
vyr_object* patcher_make_top();
void print_register();
void delay_register();
namespace window {
void install(); // patcher windows and the standard boxes of their templates
}
void sched_release(HostState& h);
void globalnames_release(HostState& h);

HostState& host_state() {
    return Host::current().state();
}

Host::Host() : state_(std::make_unique<HostState>()) {
    state_->owner = this;
    state_->console = stdout_sink;
    live_hosts().push_back(this);
    // The standard boxes are classes, and classes belong to the process: register them once.
    static bool standard_boxes = [] {
        print_register();
        delay_register();
        window::install();
        return true;
    }();
    (void)standard_boxes;
    state_->top_patcher = patcher_make_top();
}

Host::~Host() {
    // Boxes go first: their destructors may still unbind names and unset clocks.
    if (state_->top_patcher) {
        vyr_object* top = state_->top_patcher;
        state_->top_patcher = nullptr;
        object_free(top);
    }
    drain();
    sched_release(*state_);
    globalnames_release(*state_);
    auto& hosts = live_hosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

Host& Host::current() {
    auto& hosts = live_hosts();
    if (hosts.empty()) {
        // Calls made with no Host (a module loaded by a bare test) get a process-wide one.
        static Host* fallback = [] { return std::make_unique<Host>().release(); }();
        (void)fallback;
    }
    return *hosts.back();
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
