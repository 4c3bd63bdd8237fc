// Mouse events as the host delivers them to a box's handlers.
#include "box_layer/box_data.h"
#include "core/state.h"

namespace vyr::box {
namespace {

using pointer_fn = void(void*, vyr_object*, vyr_pt, long);
using wheel_fn = long(void*, vyr_object*, vyr_pt, long, double, double);

// Turns a mouse event into a call of the method a box's class has for it. A word becomes a
// MouseKind through the kinds table, deliver_mouse turns the kind into a handler name through the
// same table, and call_mouse_handler looks that name up in the box's class and calls it with the
// signature that the name implies. Failures come back as text, and an empty string means success.
struct KindName {
    MouseKind kind;
    const char* word;    // as the vyr command names it
    const char* handler; // the box's method
};

constexpr KindName kinds[] = {
    {MouseKind::down, "down", "mousedown"},    {MouseKind::drag, "drag", "mousedrag"},
    {MouseKind::up, "up", "mouseup"},          {MouseKind::enter, "enter", "mouseenter"},
    {MouseKind::move, "move", "mousemove"},    {MouseKind::leave, "leave", "mouseleave"},
    {MouseKind::wheel, "wheel", "mousewheel"}, {MouseKind::dblclick, "dblclick", nullptr},
};

} // namespace

std::optional<MouseKind> mouse_kind_named(std::string_view word) {
    for (const auto& k : kinds)
        if (word == k.word) return k.kind;
    return std::nullopt;
}

std::string deliver_mouse(vyr_object* box, MouseKind kind, vyr_pt pt, long modifiers, double dx,
                          double dy) {
    if (!box_data(box)) return "not a box";
    const char* handler = nullptr;
    for (const auto& k : kinds)
        if (k.kind == kind) handler = k.handler;
    // Only a kind whose table entry has no handler ends here.
    if (!handler) return "a double click goes to a window";
    call_mouse_handler(box, box_view(box), handler, pt, modifiers, dx, dy);
    return "";
}

void call_mouse_handler(vyr_object* box, vyr_object* view, const char* handler, vyr_pt pt,
                        long modifiers, double dx, double dy) {
    const MethodEntry* m = find_method(box->o_class, sym(handler));
    // A class without the method ignores the event, and deliver_mouse still reports success.
    if (!m || !m->fn) return;
    // The cast must match the method's real signature: mousewheel also takes dx and dy and returns
    // a long, which is dropped here.
    if (std::string_view(handler) == "mousewheel")
        method_cast<wheel_fn*>(m->fn)(box, view, pt, modifiers, dx, dy);
    else
        method_cast<pointer_fn*>(m->fn)(box, view, pt, modifiers);
}

} // namespace vyr::box
