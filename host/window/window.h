// Patcher windows, headless: a patcher shows a window once it receives "front". The window has
// one view (the patcher's first view) of class "patcherview", with the attributes "owner" (the
// object its edit commands go to) and "rect" (its place and size in the window; each change is
// announced to its listeners). The host keeps the open windows in front-to-back order; the
// vyr command acts on the front one as a user would: painting it, moving the pointer over its
// boxes, resizing it, typing into a box, choosing an edit command, closing it.
//
// Window coordinates are the view's: the view shows the patcher from its top left corner.
// Boxes are stacked in creation order, the first made in front; hit-testing takes the front-most
// box under the pointer that answers clicks (a box whose "ignoreclick" is set lets the pointer
// through). Main thread only.
#pragma once

#include "runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace vyr::window {

// Adds the window's attributes and messages to the patcher class and registers the view
// class. Runs once per process; later calls do nothing.
void install();

// The patcher of the front window of the current host, or null when no window is open.
vyr_object* front_window();
// The view of a patcher's open window, or null.
vyr_object* window_view(vyr_object* patcher);

enum class MouseKind { down, drag, up, move, wheel, dblclick };
std::optional<MouseKind> mouse_kind_named(std::string_view word);

// Each returns "" or the error text.
std::string snapshot(vyr_object* patcher, const std::string& path);
// A pointer event at (x, y) in the window. Moving the pointer onto a box sends it "mouseenter"
// (and "mouseleave" to the box it left); while a button is down, drags and the release go to
// the box that took the press.
std::string mouse(vyr_object* patcher, MouseKind kind, vyr_pt pt, long modifiers, double dx = 0,
                  double dy = 0);
// Asks for a new size; the window's limits ("window constrain") apply.
std::string resize(vyr_object* patcher, double width, double height);
// The user types `text` into the box whose id is `id`.
std::string type_into(vyr_object* patcher, std::string_view id, std::string_view text);

// The edit commands of the window's menu, as the view's owner answers them.
inline constexpr const char* edit_commands[] = {"cut", "copy", "paste", "clr", "selectall"};
// Whether command `name` is enabled (0 when no one answers it).
long command_enabled(vyr_object* patcher, std::string_view name);
// Chooses command `name` from the menu: it runs when it is enabled. Returns "" or the error.
std::string choose_command(vyr_object* patcher, std::string_view name);
// The user closes the window: the patcher is freed (the host's top patcher only hides).
void close(vyr_object* patcher);

} // namespace vyr::window
