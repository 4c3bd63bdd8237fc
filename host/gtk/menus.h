// The menus on screen: the Edit menu of the top patcher's menu bar, which acts on the front
// window as an application's menu does, and the context menu of the right button. Both list
// the window layer's commands by name and ask it which are enabled.
#pragma once

#include "runtime.h"

#include <gtk/gtk.h>

namespace vyr::gtk {

// The menu bar of the top patcher's window: File (Quit) and Edit.
GtkWidget* make_menu_bar();
// The commands of `patcher`'s window at the pointer of a button event. Under the host lock.
void popup_context_menu(vyr_object* patcher, GdkEvent* event);
// Runs host code for a menu's choice in `patcher`'s window (null: the front one, as the
// application's menu acts), then brings the windows up to date (gui.cpp).
void menu_dispatch(vyr_object* patcher, const std::string& command);
// Ends the run as closing the top patcher's window does (gui.cpp).
void quit_from_menu();

} // namespace vyr::gtk
