// The life of a box: jbox_new, jbox_ready, jbox_free, redraw requests, its rectangle and the
// host's default handling of its notifications.
#include "box_layer/box_data.h"
#include "core/state.h"

#include <atomic>

namespace vyr::box {
namespace {

// The key of the box data among an object's extensions.
const char box_data_key = 0;

std::atomic<uint64_t> all_redraws{0};

bool painted_on_change(void* attr) {
    long argc = 0;
    const vyr_atom* argv = attr_property(attr, sym("paint"), &argc);
    return argv && argc > 0 && atom_getlong(argv) != 0;
}

vyr_rect class_default_rect(void* x) {
    vyr_rect r{};
    void* attr = object_attr_get(x, common().s_patching_rect);
    long argc = 0;
    const vyr_atom* argv = attr ? attr_property(attr, sym("default"), &argc) : nullptr;
    double* parts[] = {&r.x, &r.y, &r.width, &r.height};
    for (long i = 0; argv && i < argc && i < 4; ++i)
        *parts[i] = atom_getfloat(&argv[i]);
    return r;
}

} // namespace

BoxData* box_data(void* x) {
    return static_cast<BoxData*>(object_is_live(x) ? object_extension(x, &box_data_key) : nullptr);
}

vyr_object* box_view(vyr_object* box) {
    vyr_object* patcher = box_patcher(box);
    if (!patcher) return box;
    if (vyr_object* view = jpatcher_get_firstview(patcher)) return view;
    return patcher;
}

uint64_t redraw_requests() {
    return all_redraws.load(std::memory_order_relaxed);
}

uint64_t redraw_count(void* box) {
    BoxData* data = box_data(box);
    return data ? data->redraws : 0;
}

} // namespace vyr::box

extern "C" {

VYR_EXPORT vyr_err jbox_new(vyr_box* b, long flags, long, vyr_atom*) {
    if (!b || !vyr::object_is_live(b)) return VYR_ERR_INVALID_PTR;
    auto data = std::make_unique<vyr::box::BoxData>();
    data->box = b;
    data->flags = flags;
    data->rect = vyr::box::class_default_rect(b);
    vyr::object_set_extension(b, &vyr::box::box_data_key, std::move(data));
    b->b_firstin = b;
    b->b_patcher = vyr::patcher_under_construction();
    // A box hears of its own attribute changes in its "notify", as the host's boxes do.
    object_attach_byptr_register(b, b, vyr::common().s_box);
    return VYR_ERR_NONE;
}

VYR_EXPORT void jbox_ready(vyr_box* b) {
    vyr::box::BoxData* data = vyr::box::box_data(b);
    if (!data) return;
    data->ready = true;
    jbox_redraw(b);
}

VYR_EXPORT void jbox_free(vyr_box* b) {
    vyr::box::BoxData* data = vyr::box::box_data(b);
    if (!data) return;
    data->ready = false;
    object_detach_byptr(b, b);
}

// Headless, a redraw is a request counted on the box; a snapshot paints what is current.
VYR_EXPORT void jbox_redraw(vyr_box* b) {
    if (vyr::box::BoxData* data = vyr::box::box_data(b)) {
        ++data->redraws;
        vyr::box::all_redraws.fetch_add(1, std::memory_order_relaxed);
    }
}

// Views show the patching layout, so a box has the same rectangle in every view.
VYR_EXPORT vyr_err jbox_get_rect_for_view(vyr_object* box, vyr_object*, vyr_rect* r) {
    if (!r) return VYR_ERR_INVALID_PTR;
    vyr::box::BoxData* data = vyr::box::box_data(box);
    if (!data) {
        *r = vyr_rect{};
        return VYR_ERR_INVALID_PTR;
    }
    *r = data->rect;
    return VYR_ERR_NONE;
}

VYR_EXPORT vyr_err jbox_notify(vyr_box* b, vyr_symbol*, vyr_symbol* msg, void* sender, void* data) {
    if (msg == vyr::common().s_attr_modified && sender == b && data &&
        vyr::box::painted_on_change(data))
        jbox_redraw(b);
    return VYR_ERR_NONE;
}

} // extern "C"
