// What the user does in a window: the pointer over its boxes (hit-testing in stacking order,
// entering and leaving boxes, a pressed button held by one box), resizing, typing into a box.
#include "window/window_data.h"

#include "box_layer/box_data.h"
#include "core/state.h"
#include "standard_boxes/standard_boxes.h"

#include <cmath>
#include <string>

namespace vyr::window {
namespace {

bool lets_pointer_through(vyr_object* box) {
    static vyr_symbol* const s_ignoreclick = gensym("ignoreclick");
    return object_attr_get(box, s_ignoreclick) && object_attr_getchar(box, s_ignoreclick) != 0;
}

bool inside(const vyr_rect& r, vyr_pt pt) {
    return pt.x >= r.x && pt.x < r.x + r.width && pt.y >= r.y && pt.y < r.y + r.height;
}

// The front-most box under the point that answers the pointer: the first made comes first.
vyr_object* box_at(vyr_object* patcher, vyr_pt pt) {
    for (vyr_object* b : patcher_boxes(patcher)) {
        const std::optional<vyr_rect> r = box::place_of(b);
        if (r && inside(*r, pt) && !lets_pointer_through(b)) return b;
    }
    return nullptr;
}

vyr_pt local(vyr_object* b, vyr_pt pt) {
    const std::optional<vyr_rect> r = box::place_of(b);
    return r ? vyr_pt{pt.x - r->x, pt.y - r->y} : pt;
}

// A press moves the keyboard's focus to the box it lands on; typing into another box ends
// without setting anything.
void focus(WindowData& w, vyr_object* target) {
    if (w.typing.get(w.patcher) != target || !target) {
        w.typing.reset();
        w.typed.clear();
    }
    if (target)
        w.focused.set(target);
    else
        w.focused.reset();
}

// Calls the box's handler of the event, with the window's view, as the host delivers pointer
// events; a box without that handler ignores the event.
void deliver(vyr_object* view, vyr_object* b, const char* handler, vyr_pt pt, long modifiers,
             double dx = 0, double dy = 0) {
    if (b) box::call_mouse_handler(b, view, handler, local(b, pt), modifiers, dx, dy);
}

// Moves the pointer over the window: the box it leaves hears "mouseleave" and the box it
// enters "mouseenter". Returns the box under the pointer, looked up again after those
// handlers (they may move or free boxes).
vyr_object* hover(WindowData& w, vyr_pt pt, long modifiers) {
    vyr_object* target = box_at(w.patcher, pt);
    vyr_object* previous = w.hovered.get(w.patcher);
    if (target == previous) return target;
    deliver(w.view, previous, "mouseleave", pt, modifiers);
    w.hovered.reset();
    if (target) {
        w.hovered.set(target);
        deliver(w.view, target, "mouseenter", pt, modifiers);
    }
    return box_at(w.patcher, pt);
}

void dblclick(vyr_object* b) {
    if (!b) return;
    static vyr_symbol* const s_dblclick = common().s_dblclick;
    const MethodEntry* m = find_method(b->o_class, s_dblclick);
    if (m && m->fn) method_cast<void (*)(void*)>(m->fn)(b);
}

} // namespace

std::string mouse(vyr_object* patcher, MouseKind kind, vyr_pt pt, long modifiers, double dx,
                  double dy) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    vyr_object* held = w->captured.get(patcher);
    switch (kind) {
    case MouseKind::enter:
    case MouseKind::leave:
        return "entering and leaving come from the pointer's moves";
    case MouseKind::move:
        if (held) { // a button still down: the pointer drags
            deliver(w->view, held, "mousedrag", pt, modifiers);
            break;
        }
        deliver(w->view, hover(*w, pt, modifiers), "mousemove", pt, modifiers);
        break;
    case MouseKind::down: {
        if (held) deliver(w->view, held, "mouseup", pt, modifiers);
        w->captured.reset();
        vyr_object* target = hover(*w, pt, modifiers);
        if (target) w->captured.set(target);
        focus(*w, target);
        deliver(w->view, target, "mousedown", pt, modifiers);
        break;
    }
    case MouseKind::drag:
        if (held)
            deliver(w->view, held, "mousedrag", pt, modifiers);
        else
            deliver(w->view, hover(*w, pt, modifiers), "mousemove", pt, modifiers);
        break;
    case MouseKind::up:
        w->captured.reset();
        deliver(w->view, held, "mouseup", pt, modifiers);
        hover(*w, pt, modifiers);
        break;
    case MouseKind::wheel:
        deliver(w->view, held ? held : hover(*w, pt, modifiers), "mousewheel", pt, modifiers, dx,
                dy);
        break;
    case MouseKind::dblclick: {
        // The second click of a double click: press, release, then the double click itself.
        if (held) deliver(w->view, held, "mouseup", pt, modifiers);
        w->captured.reset();
        vyr_object* target = hover(*w, pt, modifiers);
        focus(*w, target);
        deliver(w->view, target, "mousedown", pt, modifiers);
        deliver(w->view, target, "mouseup", pt, modifiers);
        dblclick(box_at(patcher, pt) == target ? target : nullptr);
        break;
    }
    }
    return "";
}

void double_click(vyr_object* patcher, vyr_pt pt) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return;
    vyr_object* target = box_at(patcher, pt);
    dblclick(target && target == w->focused.get(patcher) ? target : nullptr);
}

std::string resize(vyr_object* patcher, double width, double height) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        return "bad size";
    constrain_size(*w, &width, &height);
    const vyr_rect r = view_rect(w->view);
    vyr_atom at[4];
    atom_setfloat(&at[0], r.x);
    atom_setfloat(&at[1], r.y);
    atom_setfloat(&at[2], width);
    atom_setfloat(&at[3], height);
    object_attr_setvalueof(w->view, common().s_rect, 4, at);
    w->defrect.width = width;
    w->defrect.height = height;
    return "";
}

bool takes_typing(vyr_object* b) {
    static vyr_symbol* const s_typed = gensym(boxes::typed_entry_method);
    const MethodEntry* m = b ? find_method(b->o_class, s_typed) : nullptr;
    return m && m->fn;
}

std::string enter_text(vyr_object* b, std::string_view text) {
    const std::string name = box_name(b) ? box_name(b)->s_name : "the box";
    if (!takes_typing(b)) return name + " does not take typing";
    static vyr_symbol* const s_typed = gensym(boxes::typed_entry_method);
    const std::string value(text);
    if (method_cast<boxes::typed_entry_fn>(find_method(b->o_class, s_typed)->fn)(
            b, value.c_str()) != VYR_ERR_NONE)
        return name + " refused '" + value + "'";
    return "";
}

std::string type_into(vyr_object* patcher, std::string_view id, std::string_view text) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    const std::string name(id);
    vyr_object* b = patcher_find_box(patcher, gensym(name.c_str()));
    if (!b || !takes_typing(b)) {
        // Say which boxes do take typing, so that a mistyped id can be put right.
        std::string known;
        for (vyr_object* other : patcher_boxes(patcher)) {
            if (!takes_typing(other)) continue;
            known += known.empty() ? "" : " ";
            known += box_name(other)->s_name;
        }
        return (b ? name + " does not take typing" : "no box " + name) +
               (known.empty() ? "; no box here takes typing"
                              : "; the boxes that take typing: " + known);
    }
    return enter_text(b, text);
}

} // namespace vyr::window
