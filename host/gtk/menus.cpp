// Edit menus as GTK menus, made from the window layer's table of commands: each item shows its
// key, is enabled as the window's owner answers when the menu opens, and chooses the command
// by name when activated.
#include "gtk/menus.h"

#include "sched/realtime.h"
#include "window/window.h"

#include <string>

namespace vyr::gtk {
namespace {

struct Choice {
    vyr_object* patcher; // null: the front window, found when chosen
    std::string command;
};

void free_choice(gpointer data, GClosure*) {
    delete static_cast<Choice*>(data);
}

void on_activate(GtkMenuItem*, Choice* c) {
    menu_dispatch(c->patcher, c->command);
}

// "ctrl+x" as GTK's key and modifiers, so that the item shows it.
void show_key(GtkWidget* item, const std::string& key) {
    std::string name = key;
    auto mods = static_cast<GdkModifierType>(0);
    for (const auto& [prefix, mask] :
         {std::pair{"ctrl+", GDK_CONTROL_MASK}, std::pair{"shift+", GDK_SHIFT_MASK},
          std::pair{"alt+", GDK_MOD1_MASK}})
        if (name.rfind(prefix, 0) == 0) {
            name = name.substr(std::char_traits<char>::length(prefix));
            mods = static_cast<GdkModifierType>(mods | mask);
        }
    const guint keyval = gdk_keyval_from_name(name.c_str());
    if (keyval == GDK_KEY_VoidSymbol) return;
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, mods);
}

// The items of the commands, each enabled as `target` answers (none: all disabled). Under the
// host lock.
void fill(GtkWidget* menu, vyr_object* fixed, vyr_object* target) {
    for (const window::MenuCommand& c : window::menu_commands()) {
        GtkWidget* item = gtk_menu_item_new_with_label(c.label.c_str());
        if (!c.keys.empty()) show_key(item, c.keys.front());
        gtk_widget_set_sensitive(item, target && window::command_enabled(target, c.name) != 0);
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Choice{fixed, c.name},
                              free_choice, static_cast<GConnectFlags>(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
}

void clear(GtkWidget* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next)
        gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
}

// The Edit menu is made again each time it opens, for the window in front then.
void on_edit_opens(GtkMenuItem*, GtkWidget* menu) {
    clear(menu);
    realtime::InputLock lock(Host::current());
    fill(menu, nullptr, window::menu_target());
}

void on_quit(GtkMenuItem*, gpointer) {
    quit_from_menu();
}

} // namespace

GtkWidget* make_menu_bar() {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* file = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* file_menu = gtk_menu_new();
    GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Quit");
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(file_menu), quit);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), file_menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);

    GtkWidget* edit = gtk_menu_item_new_with_mnemonic("_Edit");
    GtkWidget* edit_menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(edit), edit_menu);
    g_signal_connect(edit, "activate", G_CALLBACK(on_edit_opens), edit_menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), edit);
    return bar;
}

void popup_context_menu(vyr_object* patcher, GdkEvent* event) {
    GtkWidget* menu = gtk_menu_new();
    fill(menu, patcher, patcher);
    // The menu goes when it closes.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkWidget* m, gpointer) {
                         g_idle_add(
                             +[](gpointer w) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(w));
                                 return G_SOURCE_REMOVE;
                             },
                             m);
                     }),
                     nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

} // namespace vyr::gtk
