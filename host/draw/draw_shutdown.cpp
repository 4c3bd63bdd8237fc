// At process exit, cairo's and fontconfig's caches of fonts are released, so that a leak check
// of the whole process sees only leaks of our own. No drawing outlives a paint or a snapshot,
// so nothing of cairo is alive by then.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace {

struct DrawShutdown {
    ~DrawShutdown() {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

const DrawShutdown draw_shutdown;

} // namespace
