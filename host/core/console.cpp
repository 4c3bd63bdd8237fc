// The console: lines attributed to an object's class, sent to the current host's sink.
#include "core/host_state.h"

#include <cstdarg>
#include <cstdio>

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

} // namespace

} // namespace vyr

using vyr::ConsoleKind;

extern "C" {

VYR_EXPORT void object_post(void* x, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vyr::vformat(fmt, ap);
    va_end(ap);
    vyr::Host::current().console(ConsoleKind::post, vyr::label_of(x), text);
}

VYR_EXPORT void object_error(void* x, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vyr::vformat(fmt, ap);
    va_end(ap);
    vyr::Host::current().console(ConsoleKind::error, vyr::label_of(x), text);
}

VYR_EXPORT void post(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vyr::vformat(fmt, ap);
    va_end(ap);
    vyr::Host::current().console(ConsoleKind::post, {}, text);
}

VYR_EXPORT void error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vyr::vformat(fmt, ap);
    va_end(ap);
    vyr::Host::current().console(ConsoleKind::error, {}, text);
}

} // extern "C"
