// Critical regions: recursive locks. A null region is the host's one global region.
#include "core/host_state.h"

namespace {

vyr_critical global_region() {
    static vyr_critical c = [] { return std::make_unique<vyr_critical_region>().release(); }();
    return c;
}

} // namespace

extern "C" {

VYR_EXPORT void critical_new(vyr_critical* c) {
    if (c) *c = std::make_unique<::vyr_critical_region>().release();
}

VYR_EXPORT void critical_enter(vyr_critical c) {
    (c ? c : global_region())->mutex.lock();
}

VYR_EXPORT void critical_exit(vyr_critical c) {
    (c ? c : global_region())->mutex.unlock();
}

VYR_EXPORT void critical_free(vyr_critical c) {
    std::unique_ptr<::vyr_critical_region> owned(c);
}

} // extern "C"
