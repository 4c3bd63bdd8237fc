// The global operator new and delete of the programs that test the host and the module (vyr,
// the unit tests): plain malloc and free, through the fault injection's count, so that a test
// can make the Nth allocation of the module or the host runtime fail. Linked into those
// programs only (a definition in the program itself comes before the C++ library's and the
// sanitizers' for every shared library it loads, the module included); the benchmarks keep the
// library's own.
#include "memory/fault_injection.h"

#include <cstdlib>
#include <new>

namespace {

void* take(std::size_t n) noexcept {
    if (vyr::faults::counting_new() && vyr::faults::should_fail(vyr::faults::call::operator_new))
        return nullptr;
    return std::malloc(n ? n : 1);
}

void* take_or_throw(std::size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) {
    return take_or_throw(n);
}
void* operator new[](std::size_t n) {
    return take_or_throw(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
