// Windows on screen, through GTK 3: the one room of the host that knows a window system. It
// shows every open patcher window (the window layer's), paints each through the same path as
// a snapshot, and turns GTK's pointer, key, size and close events into the window layer's
// calls. The window logic stays in host/window/. Main thread only.
#pragma once

#include "runtime.h"

#include <functional>
#include <string>

namespace vyr::gtk {

// Opens the X display named by DISPLAY and puts GTK's file chooser behind the host's file
// dialogs. Returns "" or why there is no display.
std::string open_display();

struct RunOptions {
    // Standard input's lines as they come, each handed to `line`; false from it ends the run.
    bool read_stdin = false;
    std::function<bool(const std::string& line)> line;
};

// Shows the top patcher's window and every other open one, then handles the windows until the
// top patcher's window is closed or a line asks to stop, with clocks in real time on the
// scheduler thread. Main thread, under the host lock (let go while the loop waits).
void run(Host& host, const RunOptions& options);

// What vyr finds in the room once it loaded it (dlopen, symbol "vyr_gtk_room").
struct Room {
    std::string (*open_display)();
    void (*run)(Host& host, const RunOptions& options);
};

} // namespace vyr::gtk

extern "C" const vyr::gtk::Room* vyr_gtk_room();
