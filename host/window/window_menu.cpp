// The window's edit menu and its close box. Commands go to the view's owner (the patcher
// itself when the view has none), which the host asks first whether each is enabled: through
// its "updatecommand" method when it has one, else through the command's own enabler. A
// command of the menus that the owner does not offer goes to a box of the window that has a
// method of its name (the focused box first), enabled as its "getcommandenabled" answers.
#include "window/window_data.h"

#include "core/state.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace vyr::window {
namespace {

using updatecommand_fn = long (*)(void*, vyr_symbol*, long*, void*);
using handler_fn = long (*)(void*);
using box_enabled_fn = long (*)(void*, vyr_symbol*, long*, void*);

vyr_object* command_target(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return nullptr;
    auto* owner = static_cast<vyr_object*>(object_attr_getobj(w->view, common().s_owner));
    if (owner && object_is_live(owner)) return owner;
    return patcher;
}

const Command* find_command(vyr_object* target, vyr_symbol* name) {
    if (!target || !target->o_class) return nullptr;
    for (const Command& c : target->o_class->commands)
        if (c.name == name) return &c;
    return nullptr;
}

bool has_method(vyr_object* b, vyr_symbol* name) {
    const MethodEntry* m = b && b->o_class ? find_method(b->o_class, name) : nullptr;
    return m && m->fn && m->form == VYR_A_NOTHING;
}

// The box that carries out a menu command that the owner does not offer.
vyr_object* command_box(vyr_object* patcher, vyr_symbol* cmd) {
    WindowData* w = find_window_data(patcher);
    if (!w) return nullptr;
    if (vyr_object* f = w->focused.get(patcher); has_method(f, cmd)) return f;
    for (vyr_object* b : patcher_boxes(patcher))
        if (has_method(b, cmd)) return b;
    return nullptr;
}

long box_command_enabled(vyr_object* b, vyr_symbol* cmd) {
    static vyr_symbol* const s_enabled = gensym("getcommandenabled");
    const MethodEntry* m = find_method(b->o_class, s_enabled);
    if (!m || !m->fn) return 1;
    long unused = 0;
    return method_cast<box_enabled_fn>(m->fn)(b, cmd, &unused, nullptr);
}

bool in_menus(std::string_view name) {
    const auto& menu = menu_commands();
    return std::any_of(menu.begin(), menu.end(),
                       [&](const MenuCommand& c) { return c.name == name; });
}

} // namespace

long command_enabled(vyr_object* patcher, std::string_view name) {
    vyr_object* target = command_target(patcher);
    const std::string word(name);
    vyr_symbol* cmd = gensym(word.c_str());
    const Command* c = find_command(target, cmd);
    if (!c) {
        vyr_object* b = in_menus(name) ? command_box(patcher, cmd) : nullptr;
        return b ? box_command_enabled(b, cmd) : 0;
    }
    long enabled = 0;
    void* extra = reinterpret_cast<void*>(static_cast<intptr_t>(c->arg));
    static vyr_symbol* const s_updatecommand = gensym("updatecommand");
    const MethodEntry* m = find_method(target->o_class, s_updatecommand);
    if (m && m->fn) return method_cast<updatecommand_fn>(m->fn)(target, cmd, &enabled, extra);
    return object_commandenabled(target, cmd, &enabled, extra);
}

std::string choose_command(vyr_object* patcher, std::string_view name) {
    if (!window_view(patcher)) return "no open window";
    vyr_object* target = command_target(patcher);
    const std::string word(name);
    vyr_symbol* cmd = gensym(word.c_str());
    const Command* c = find_command(target, cmd);
    if (!c && !in_menus(name)) return "unknown command '" + word + "'";
    // A command that is not enabled is greyed out in the menu: choosing it does nothing.
    if (!command_enabled(patcher, name)) return "";
    if (c) {
        if (c->handler) method_cast<handler_fn>(c->handler)(target);
    } else if (vyr_object* b = command_box(patcher, cmd)) {
        object_method_typed(b, cmd, 0, nullptr, nullptr);
    }
    return "";
}

void close(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return;
    if (patcher == Host::current().top_patcher()) {
        // The host's own patcher stays: its window only goes away.
        forget_window(patcher);
        object_free(std::exchange(w->view, nullptr));
        return;
    }
    object_free(patcher);
}

} // namespace vyr::window
