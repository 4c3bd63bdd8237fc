// At process exit, cairo's and fontconfig's caches of fonts are released, so that a leak check
// of the whole process sees only leaks of our own. No drawing outlives a paint or a snapshot,
// so nothing of cairo is alive by then, unless a toolkit showed windows: its fonts and styles
// live until the process ends, and releasing the caches under them would abort.
#include "draw/graphics.h"

#include <atomic>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace vyr::draw {
namespace {

std::atomic<bool> caches_kept{false};

struct DrawShutdown {
    ~DrawShutdown() {
        if (caches_kept) return;
        cairo_debug_reset_static_data();
        FcFini();
    }
};

const DrawShutdown draw_shutdown;

} // namespace

void keep_drawing_caches() {
    caches_kept = true;
}

} // namespace vyr::draw
