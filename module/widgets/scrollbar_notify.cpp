// The scroll bar's answer to notifications: its own attribute changes and value changes.
#include "scrollbar.h"

#include <utility>

namespace {

vyr_symbol* attribute_name(void* attr) {
    if (!attr) return nullptr;
    return static_cast<vyr_symbol*>(
        object_method_imp(attr, g_scrollbar_symbols.getname, nullptr, nullptr, nullptr, nullptr));
}

// Turning the bar turns its rectangle: a 200 x 18 bar becomes 18 x 200.
void swap_size(scrollbar_box* x) {
    vyr_rect r{};
    if (object_attr_get_rect(x, g_scrollbar_symbols.patching_rect, &r) != VYR_ERR_NONE) return;
    std::swap(r.width, r.height);
    object_attr_set_rect(x, g_scrollbar_symbols.patching_rect, &r);
}

} // namespace

vyr_err scrollbar_notify(scrollbar_box* x, vyr_symbol* s, vyr_symbol* msg, void* sender,
                         void* data) {
    const auto& sym = g_scrollbar_symbols;
    if (msg == sym.modified) {
        jbox_redraw(&x->header);
    } else if (msg == sym.attr_modified && sender == x) {
        vyr_symbol* name = attribute_name(data);
        if (name == sym.percentage) {
            // A new thumb size moves the bounds of the centre: run the rule again and report.
            scrollbar_user_change(x, x->value);
        } else if (name == sym.orientation && x->ready) {
            swap_size(x);
        } else {
            jbox_redraw(&x->header);
        }
    }
    return jbox_notify(&x->header, s, msg, sender, data);
}
