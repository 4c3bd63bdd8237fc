// What the window layer keeps for each patcher (an object extension) and for each host (the
// open windows in front-to-back order, kept on the host's top patcher). Only host/window/
// sources include this.
#pragma once

#include "window/window.h"

#include <cstdint>
#include <vector>

namespace vyr::window {

// A box remembered across events, by its serial number so that a freed box is never touched.
struct BoxRef {
    vyr_object* box = nullptr;
    uint64_t serial = 0;
    void set(vyr_object* b) {
        box = b;
        serial = object_serial(b);
    }
    // The box, while it lives and is still in `patcher`.
    vyr_object* get(vyr_object* patcher) const;
    void reset() { *this = {}; }
};

struct WindowData : Extension {
    ~WindowData() override;
    vyr_object* patcher = nullptr;
    vyr_rect defrect{100, 100, 640, 480};
    vyr_symbol* title = nullptr;
    char presentation = 0;
    char toolbarvisible = 1;
    vyr_rgba bgcolor{0.93, 0.93, 0.93, 1};
    double min_width = 0, min_height = 0;
    double max_width = 16384, max_height = 16384;
    vyr_object* view = nullptr; // owned while the window is open
    BoxRef hovered;
    BoxRef captured;
    BoxRef focused; // the box that took the last press: keys no command takes go to it
    BoxRef typing;  // the number box being typed into, with the text so far
    std::string typed;
};

// The window data of a patcher, made on first use; null for an object that is not a patcher.
WindowData* window_data(vyr_object* patcher);
// The same, without making it.
WindowData* find_window_data(vyr_object* patcher);

// The view class ("patcherview") and its record.
struct patcher_view {
    vyr_object ob;
    vyr_object* patcher;
    vyr_object* owner;
    double rect[4];
    vyr_symbol* cursor; // the pointer's shape a box under it asks for; null: the usual arrow
};
void register_view_class();
vyr_object* view_new(vyr_object* patcher, const vyr_rect& r);
vyr_rect view_rect(vyr_object* view);

// The open windows of the current host, front first.
std::vector<vyr_object*>* window_order();
void forget_window(vyr_object* patcher);

// Whether a box takes typed text (a number box), and the typing itself: "" or the error.
bool takes_typing(vyr_object* box);
std::string enter_text(vyr_object* box, std::string_view text);

// The size a window may take, within its patcher's limits.
void constrain_size(const WindowData& w, double* width, double* height);

} // namespace vyr::window
