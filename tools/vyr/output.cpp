// vyr's standard output: whole lines, the optional time before each, and the error count.
#include "output.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace vyr::tool {

namespace {

// Funnels console posts and command reports into whole lines on standard output. The living Output
// is remembered here, so print_line can reach it without being handed one; the mutex and error
// count are shared at file level and outlast it.
Output* current = nullptr;
std::mutex print_mutex;
std::atomic<long> error_count{0};
const auto started = std::chrono::steady_clock::now();

} // namespace

Output::Output(Host& host) : host_(host) {
    current = this;
    host_.set_console([this](const ConsoleLine& l) {
        if (l.kind == ConsoleKind::error) error_count.fetch_add(1, std::memory_order_relaxed);
        line(l.formatted());
    });
}

Output::~Output() {
    // The console callback captures this object, so it is detached before the object goes.
    host_.set_console(nullptr);
    if (current == this) current = nullptr;
}

void Output::line(std::string_view text) {
    std::string out;
    if (timestamps_) {
        double ms = host_.now();
        if (host_.realtime())
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           started)
                     .count();
        // Rounding down makes 250.9 ms print as "250 ".
        out = std::to_string(static_cast<long long>(std::floor(ms))) + " ";
    }
    out += text;
    out += '\n';
    // The line is fully built before locking, then written and flushed under the lock, so threads
    // cannot interleave their text.
    std::lock_guard<std::mutex> lock(print_mutex);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

long Output::errors() const {
    return error_count.load(std::memory_order_relaxed);
}

Output* current_output() {
    return current;
}

void print_line(std::string_view text) {
    if (current) {
        current->line(text);
        return;
    }
    std::string out(text);
    out += '\n';
    std::lock_guard<std::mutex> lock(print_mutex);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

} // namespace vyr::tool
