// "patcherview": the view of an open patcher window. Its "owner" receives the window's edit
// commands; its "rect" is its place and size in the window, kept within the patcher's limits;
// its "cursor" is the shape of the pointer that the box under it asks for ("arrow", or
// "resize_x" over an edge that a drag moves sideways), which the toolkit shows.
#include "window/window_data.h"

#include "core/state.h"

#include <cmath>
#include <cstddef>

namespace vyr::window {
namespace {

vyr_class* view_class = nullptr;

bool number(const vyr_atom& a) {
    return (a.a_type == VYR_A_LONG || a.a_type == VYR_A_FLOAT) && std::isfinite(atom_getfloat(&a));
}

// Parts that are missing or not numbers keep their value; the size obeys the window's limits.
vyr_err set_rect(patcher_view* v, void*, long argc, vyr_atom* argv) {
    double r[4] = {v->rect[0], v->rect[1], v->rect[2], v->rect[3]};
    for (long i = 0; i < 4 && i < argc && argv; ++i)
        if (number(argv[i])) r[i] = atom_getfloat(&argv[i]);
    if (const WindowData* w = find_window_data(v->patcher)) constrain_size(*w, &r[2], &r[3]);
    for (int i = 0; i < 4; ++i)
        v->rect[i] = r[i];
    return VYR_ERR_NONE;
}

void* view_alloc() {
    return object_alloc(view_class);
}

void view_free(patcher_view*) {}

} // namespace

void register_view_class() {
    vyr_class* c = class_new("patcherview", as_method(view_alloc), as_method(view_free),
                             sizeof(patcher_view), nullptr, VYR_A_NOTHING, 0);
    class_addattr(c, attr_offset_new("owner", gensym("object"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(patcher_view, owner)));
    class_addattr(c, attr_offset_new("patcher", gensym("object"), VYR_ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(patcher_view, patcher)));
    class_addattr(c,
                  attr_offset_array_new("rect", gensym("float64"), 4, VYR_ATTR_FLAGS_NONE, nullptr,
                                        as_method(set_rect), 0, offsetof(patcher_view, rect)));
    class_addattr(c, attr_offset_new("cursor", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(patcher_view, cursor)));
    class_register(common().s_nobox, c);
    view_class = c;
}

vyr_object* view_new(vyr_object* patcher, const vyr_rect& r) {
    auto* v = static_cast<patcher_view*>(object_alloc(view_class));
    if (!v) return nullptr;
    v->patcher = patcher;
    v->rect[0] = r.x;
    v->rect[1] = r.y;
    v->rect[2] = r.width;
    v->rect[3] = r.height;
    return &v->ob;
}

vyr_rect view_rect(vyr_object* view) {
    if (!view || view->o_class != view_class) return {};
    const auto* v = reinterpret_cast<const patcher_view*>(view);
    return {v->rect[0], v->rect[1], v->rect[2], v->rect[3]};
}

} // namespace vyr::window
