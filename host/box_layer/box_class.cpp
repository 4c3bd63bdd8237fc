// Box classes: jbox_initclass and the host's own box attribute, patching_rect, whose every
// change the box's class may adjust through its "oksize" method.
#include "box_layer/box_data.h"
#include "core/state.h"

#include <cmath>

namespace vyr::box {
namespace {

constexpr long rect_parts = 4;

using oksize_fn = long(void*, vyr_rect*);

vyr_err get_patching_rect(void* x, void*, long* argc, vyr_atom** argv) {
    BoxData* data = box_data(x);
    if (!data || !argc || !argv) return VYR_ERR_INVALID_PTR;
    if (!*argv) {
        *argv = static_cast<vyr_atom*>(sysmem_newptr(rect_parts * sizeof(vyr_atom)));
        if (!*argv) return VYR_ERR_OUT_OF_MEM;
    } else if (*argc < rect_parts) {
        return VYR_ERR_GENERIC;
    }
    const vyr_rect& r = data->rect;
    atom_setfloat(&(*argv)[0], r.x);
    atom_setfloat(&(*argv)[1], r.y);
    atom_setfloat(&(*argv)[2], r.width);
    atom_setfloat(&(*argv)[3], r.height);
    *argc = rect_parts;
    return VYR_ERR_NONE;
}

// Parts that are missing or not numbers keep their value; a size below 0 becomes 0.
vyr_err set_patching_rect(void* x, void*, long argc, vyr_atom* argv) {
    BoxData* data = box_data(x);
    if (!data) return VYR_ERR_INVALID_PTR;
    vyr_rect r = data->rect;
    double* parts[rect_parts] = {&r.x, &r.y, &r.width, &r.height};
    for (long i = 0; i < rect_parts && i < argc && argv; ++i) {
        const short type = argv[i].a_type;
        if (type != VYR_A_LONG && type != VYR_A_FLOAT) continue;
        const double v = atom_getfloat(&argv[i]);
        if (std::isfinite(v)) *parts[i] = v;
    }
    r.width = std::fmax(r.width, 0.0);
    r.height = std::fmax(r.height, 0.0);
    static vyr_symbol* const s_oksize = sym("oksize");
    const MethodEntry* oksize = find_method(static_cast<vyr_object*>(x)->o_class, s_oksize);
    if (oksize && oksize->fn) method_cast<oksize_fn*>(oksize->fn)(x, &r);
    if (!std::isfinite(r.width) || r.width < 0) r.width = data->rect.width;
    if (!std::isfinite(r.height) || r.height < 0) r.height = data->rect.height;
    data->rect = r;
    jbox_redraw(data->box);
    return VYR_ERR_NONE;
}

vyr_err default_box_notify(vyr_box* b, vyr_symbol* s, vyr_symbol* msg, void* sender, void* data) {
    return jbox_notify(b, s, msg, sender, data);
}

} // namespace
} // namespace vyr::box

extern "C" {

VYR_EXPORT vyr_err jbox_initclass(vyr_class* c, long) {
    if (!c) return VYR_ERR_INVALID_PTR;
    class_addflags(c, VYR_CLASS_FLAG_BOX);
    class_addattr(c, attr_offset_array_new("patching_rect", vyr::sym("float64"),
                                           vyr::box::rect_parts, VYR_ATTR_FLAGS_NONE,
                                           vyr::as_method(vyr::box::get_patching_rect),
                                           vyr::as_method(vyr::box::set_patching_rect), 0, 0));
    // The host's handling of a box's notifications, until the class brings its own "notify".
    class_addmethod(c, vyr::as_method(vyr::box::default_box_notify), "notify", VYR_A_CANT, 0);
    return VYR_ERR_NONE;
}

} // extern "C"
