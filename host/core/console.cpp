// The console: lines attributed to an object's class, sent to the bound host's sink.
#include "core/host_state.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace vyr {

std::string ConsoleLine::formatted() const {
    std::string out;
    if (!label.empty()) out = label + ": ";
    if (kind == ConsoleKind::error) out += "error: ";
    out += text;
    return out;
}

namespace {

std::string label_of(void* x) {
    if (!x) return {};
    vyr_symbol* name = object_classname(x);
    return name ? name->s_name : "";
}

// A line from a thread with no host bound has no sink to go to but standard error. A line
// that cannot be made for want of memory goes there too, as its format: running out of
// memory never throws out of a console call.
void console_line(ConsoleKind kind, void* x, const char* fmt, va_list ap) {
    try {
        std::string text = vformat(fmt, ap);
        if (Host* host = Host::bound()) {
            host->console(kind, label_of(x), text);
            return;
        }
        std::string line = ConsoleLine{kind, label_of(x), text}.formatted() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vyr: out of memory: a console line was lost: %s\n", fmt);
    }
}

} // namespace

} // namespace vyr

using vyr::ConsoleKind;

extern "C" {

VYR_EXPORT void object_post(void* x, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vyr::console_line(ConsoleKind::post, x, fmt, ap);
    va_end(ap);
}

VYR_EXPORT void object_error(void* x, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vyr::console_line(ConsoleKind::error, x, fmt, ap);
    va_end(ap);
}

VYR_EXPORT void post(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vyr::console_line(ConsoleKind::post, nullptr, fmt, ap);
    va_end(ap);
}

VYR_EXPORT void error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vyr::console_line(ConsoleKind::error, nullptr, fmt, ap);
    va_end(ap);
}

} // extern "C"
