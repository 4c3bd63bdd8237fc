// Keys pressed in a window: typing into a number box, the keys bound to commands, and keys
// handed to the focused box; the table of commands that the menus and keys offer.
#include "window/window_data.h"

#include "core/state.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vyr::window {
namespace {

using key_fn = long (*)(void*, vyr_object*, const char*, long, const char*);

// One list serves the menus and the key lookup, and add_menu_command and remove_menu_command
// change it in place, so a pointer or reference to an entry may not outlast such a change.
std::vector<MenuCommand>& table() {
    static std::vector<MenuCommand> commands = {
        {"cut", "Cut", {"ctrl+x"}},
        {"copy", "Copy", {"ctrl+c"}},
        {"paste", "Paste", {"ctrl+v"}},
        {"clr", "Clear", {"Delete", "BackSpace"}},
        {"selectall", "Select All", {"ctrl+a"}},
        // The editor's own commands (its window answers them as it answers the edit commands).
        {"undo", "Undo", {"ctrl+z"}},
        {"redo", "Redo", {"ctrl+shift+z", "ctrl+y"}},
        {"quantize", "Quantize", {"ctrl+q"}},
        {"duplicate", "Duplicate", {"ctrl+d"}},
        {"zoomfit", "Zoom to Fit", {}},
        {"solo", "Solo", {}},
    };
    return commands;
}

// "ctrl+shift+a": the modifiers in a fixed order, then the key's name (letters in lower case,
// since Shift is among the modifiers).
std::string chord(const Key& k) {
    std::string name = k.name;
    if (name.size() == 1)
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    std::string out;
    if (k.modifiers & key_command) out += "ctrl+";
    // Shift is written only for one-character names: Shift with Delete still gives "Delete" and
    // finds "clr", while Ctrl and Shift with "Z" give "ctrl+shift+z" and find "redo".
    if (k.modifiers & key_shift && name.size() == 1) out += "shift+";
    if (k.modifiers & key_alt) out += "alt+";
    return out + name;
}

// What a number box takes as typed text: digits, a point, a sign and the letters of note
// names ("C#3").
bool typable(const Key& k) {
    // Chords with Ctrl or Alt are turned away here, so that they stay free for commands while a
    // box is being typed into.
    if (k.text.size() != 1 || (k.modifiers & (key_command | key_alt))) return false;
    const unsigned char c = static_cast<unsigned char>(k.text[0]);
    return std::isdigit(c) || c == '.' || c == '-' || c == '#' ||
           (std::tolower(c) >= 'a' && std::tolower(c) <= 'g');
}

// Returns true only if the focused box's "key" method answers nonzero; with no live focused box or
// no such method the key stays unused.
bool give_to_box(WindowData& w, const Key& k) {
    vyr_object* b = w.focused.get(w.patcher);
    if (!b) return false;
    const MethodEntry* m = find_method(b->o_class, sym("key"));
    if (!m || !m->fn) return false;
    return method_cast<key_fn>(m->fn)(b, w.view, k.name.c_str(), k.modifiers, k.text.c_str()) != 0;
}

} // namespace

const std::vector<MenuCommand>& menu_commands() {
    return table();
}

// A command of the same name is replaced where it stands, keys included, so it keeps its place in
// the list; a new one goes last.
void add_menu_command(MenuCommand c) {
    auto& t = table();
    auto same =
        std::find_if(t.begin(), t.end(), [&](const MenuCommand& m) { return m.name == c.name; });
    if (same != t.end())
        *same = std::move(c);
    else
        t.push_back(std::move(c));
}

void remove_menu_command(std::string_view name) {
    auto& t = table();
    t.erase(
        std::remove_if(t.begin(), t.end(), [&](const MenuCommand& m) { return m.name == name; }),
        t.end());
}

// Chords are compared as whole strings, so a binding must spell its modifiers in the order chord()
// writes them: "shift+ctrl+z" would never match. If two commands share a chord, the earlier one
// wins.
const MenuCommand* command_for_key(const Key& k) {
    const std::string wanted = chord(k);
    for (const MenuCommand& c : table())
        if (std::find(c.keys.begin(), c.keys.end(), wanted) != c.keys.end()) return &c;
    return nullptr;
}

// The top patcher is chosen only when no other window is open, even if it is in front.
vyr_object* menu_target() {
    std::vector<vyr_object*>* order = window_order();
    if (!order || order->empty()) return nullptr;
    vyr_object* top = Host::current().top_patcher();
    for (vyr_object* p : *order)
        if (p != top) return p;
    return order->front();
}

std::optional<Key> key_named(std::string_view chord) {
    Key k;
    for (bool more = true; more;) {
        // Prefixes may come in any order. One is stripped only if something follows it, so
        // "ctrl++" becomes Ctrl with the key "+".
        more = false;
        for (const auto& [prefix, bit] : {std::pair{std::string_view("ctrl+"), key_command},
                                          std::pair{std::string_view("shift+"), key_shift},
                                          std::pair{std::string_view("alt+"), key_alt}})
            if (chord.size() > prefix.size() && chord.starts_with(prefix)) {
                k.modifiers |= bit;
                chord.remove_prefix(prefix.size());
                more = true;
            }
    }
    // "ctrl+" alone, or "shift+ctrl", names no key.
    if (chord.empty() || (chord.size() > 1 && chord.find('+') != std::string_view::npos))
        return std::nullopt;
    k.name = std::string(chord);
    if (k.modifiers & (key_command | key_alt)) return k;
    if (k.name.size() == 1) {
        const auto c = static_cast<unsigned char>(k.name[0]);
        // For "shift+a" the name stays "a" and the text becomes "A".
        k.text.assign(1, static_cast<char>((k.modifiers & key_shift) ? std::toupper(c) : c));
    } else if (k.name == "space") {
        k.text.assign(1, ' ');
    }
    return k;
}

// An empty string means that typing goes on with all its text deleted; nullopt means that no box
// is being typed into.
std::optional<std::string> typing(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->typing.get(patcher)) return std::nullopt;
    return w->typed;
}

// Typing in progress sees the key first, then the commands, then a focused box that can start
// typing, and last the box's own "key" method. True means the key was used.
bool key(vyr_object* patcher, const Key& k) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return false;
    if (vyr_object* b = w->typing.get(patcher)) {
        if (k.name == "Return" || k.name == "KP_Enter") {
            // The typing state is cleared before enter_text calls the box's method, so that method
            // finds no typing under way. Empty text ends typing and sets nothing.
            const std::string text = std::exchange(w->typed, {});
            w->typing.reset();
            if (!text.empty()) {
                if (std::string error = enter_text(b, text); !error.empty())
                    object_error(patcher, "%s", error.c_str());
            }
            return true;
        }
        if (k.name == "Escape") {
            w->typing.reset();
            w->typed.clear();
            return true;
        }
        if (k.name == "BackSpace" || k.name == "Delete") {
            // The key is taken even when no text is left; otherwise it would go on to the "clr"
            // command, which is bound to both keys.
            if (!w->typed.empty()) w->typed.pop_back();
            return true;
        }
        // A key that is not typable falls through with the typing kept, so "ctrl+c" still reaches
        // its command.
        if (typable(k)) {
            w->typed += k.text;
            return true;
        }
    }
    if (const MenuCommand* c = command_for_key(k)) {
        if (std::string error = choose_command(patcher, c->name); !error.empty())
            object_error(patcher, "%s", error.c_str());
        // The key counts as used even if the command is disabled and choose_command did nothing.
        return true;
    }
    vyr_object* focused = w->focused.get(patcher);
    if (focused && takes_typing(focused) && typable(k)) {
        w->typing.set(focused);
        // The first character replaces any old text and is not sent to the box until Return.
        w->typed = k.text;
        return true;
    }
    return give_to_box(*w, k);
}

} // namespace vyr::window
