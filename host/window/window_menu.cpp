// The window's edit menu and its close box. Commands go to the view's owner (the patcher
// itself when the view has none), which the host asks first whether each is enabled: through
// its "updatecommand" method when it has one, else through the command's own enabler.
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

bool known(std::string_view name) {
    return std::find(std::begin(edit_commands), std::end(edit_commands), name) !=
           std::end(edit_commands);
}

} // namespace

long command_enabled(vyr_object* patcher, std::string_view name) {
    vyr_object* target = command_target(patcher);
    const std::string word(name);
    vyr_symbol* cmd = gensym(word.c_str());
    const Command* c = find_command(target, cmd);
    if (!c) return 0;
    long enabled = 0;
    void* extra = reinterpret_cast<void*>(static_cast<intptr_t>(c->arg));
    static vyr_symbol* const s_updatecommand = gensym("updatecommand");
    const MethodEntry* m = find_method(target->o_class, s_updatecommand);
    if (m && m->fn) return method_cast<updatecommand_fn>(m->fn)(target, cmd, &enabled, extra);
    return object_commandenabled(target, cmd, &enabled, extra);
}

std::string choose_command(vyr_object* patcher, std::string_view name) {
    if (!known(name)) return "unknown command '" + std::string(name) + "'";
    if (!window_view(patcher)) return "no open window";
    vyr_object* target = command_target(patcher);
    const std::string word(name);
    const Command* c = find_command(target, gensym(word.c_str()));
    // A command that is not enabled is greyed out in the menu: choosing it does nothing.
    if (!c || !c->handler || !command_enabled(patcher, name)) return "";
    method_cast<handler_fn>(c->handler)(target);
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
