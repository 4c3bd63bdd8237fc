// Bounded text formatting.
#include "core/state.h"

#include <cstdarg>
#include <cstdio>

namespace vyr {

std::string vformat(const char* fmt, va_list ap) {
    if (!fmt) return {};
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

} // namespace vyr

extern "C" VYR_EXPORT long snprintf_zero(char* buf, size_t size, const char* fmt, ...) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    if (!fmt) return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    buf[size - 1] = '\0';
    if (n < 0) return 0;
    // The length of what the buffer holds, which is less than n when the text was cut.
    return static_cast<long>(static_cast<size_t>(n) < size ? n : size - 1);
}
