// The window commands: what a user does in the front window (a patcher that got "front").
#include "command_args.h"
#include "commands.h"
#include "output.h"
#include "window/window.h"

#include <span>
#include <vector>

namespace vyr::tool {

namespace {

// Turns textual commands into actions on the front window. The usual path is to parse the
// argument, fetch the front patcher here, pass the action to the window layer, turn a returned
// error into a Failure with the command's name, and let the runner settle. The patcher is looked
// up anew for each command, because an earlier one may have closed or replaced the window. With no
// window open the command fails instead of passing on a null pointer.
vyr_object* front(const char* command) {
    vyr_object* p = window::front_window();
    if (!p) throw Failure(std::string(command) + ": no window is open");
    return p;
}

// The window calls report failure as text, where empty means success. Throwing here also skips the
// settle that follows in the callers.
void check(const char* command, const std::string& error) {
    if (!error.empty()) throw Failure(std::string(command) + ": " + error);
}

void window_snapshot(Runner& r, const std::string& arg) {
    vyr_object* p = front("window-snapshot");
    check("window-snapshot", window::snapshot(p, file_path(r, arg)));
    r.settle();
}

void window_mouse(Runner& r, const std::string& arg) {
    static const char* const usage = "window-mouse: needs 'KIND X Y [MODIFIERS] [DX DY]'";
    const std::vector<std::string> w = words(arg);
    // Three words give kind and position, four add modifiers, and six add both deltas, as in
    // 'wheel 10 20 0 0 1'. Five are refused because DX would stand without DY, and deltas need the
    // modifiers word before them.
    if (w.size() != 3 && w.size() != 4 && w.size() != 6) throw Failure(usage);
    const std::optional<window::MouseKind> kind = window::mouse_kind_named(w[0]);
    // Enter and leave are refused even where the name lookup knows them: they follow from the
    // pointer crossing boxes and are not given directly.
    if (!kind || *kind == window::MouseKind::enter || *kind == window::MouseKind::leave)
        throw Failure("window-mouse: unknown kind '" + w[0] +
                      "' (down, drag, up, move, wheel or dblclick)");
    // The kind is dropped, so the parser sees X and Y first; the flag tells it whether this is a
    // wheel event. Parsing comes before the window lookup, so a malformed argument is reported
    // even when no window is open.
    const Pointer p =
        parse_pointer("window-mouse", std::span(w).subspan(1), *kind == window::MouseKind::wheel);
    vyr_object* patcher = front("window-mouse");
    check("window-mouse", window::mouse(patcher, *kind, p.pt, p.modifiers, p.dx, p.dy));
    r.settle();
}

void window_resize(Runner& r, const std::string& arg) {
    const std::vector<std::string> w = words(arg);
    if (w.size() != 2) throw Failure("window-resize: needs 'W H'");
    const double width = parse_number("window-resize", w[0]);
    const double height = parse_number("window-resize", w[1]);
    vyr_object* p = front("window-resize");
    check("window-resize", window::resize(p, width, height));
    r.settle();
}

void window_type(Runner& r, const std::string& arg) {
    auto [id, value] = split_first(arg);
    // Both parts are required, so an empty value cannot be used to clear a number box.
    if (id.empty() || value.empty()) throw Failure("window-type: needs 'BOXID VALUE'");
    vyr_object* p = front("window-type");
    check("window-type", window::type_into(p, id, value));
    r.settle();
}

void window_key(Runner& r, const std::string& arg) {
    std::vector<window::Key> keys;
    // All names are resolved before any key is pressed: if the second of two is bad, the first has
    // no effect either.
    for (const std::string& w : words(arg)) {
        std::optional<window::Key> k = window::key_named(w);
        if (!k) throw Failure("window-key: bad key '" + w + "'");
        keys.push_back(std::move(*k));
    }
    vyr_object* p = front("window-key");
    for (const window::Key& k : keys) {
        window::key(p, k);
        // Settling after each key lets its effects finish before the next one, so in 'ctrl+a
        // Delete' the selection is settled before the delete. It also comes before the front
        // window is looked up again.
        r.settle();
        // A key may close the window (a command that frees it): the rest go to the new front.
        if (!(p = window::front_window())) break;
    }
}

void window_command(Runner& r, const std::string& arg) {
    vyr_object* p = front("window-command");
    check("window-command", window::choose_command(p, arg));
    r.settle();
}

void window_enabled(Runner& r, const std::string&) {
    vyr_object* p = front("window-enabled");
    std::string line = "enabled";
    // Each name is followed by 1 or 0 in the order of edit_commands, giving a line such as
    // 'enabled cut 1 copy 1 paste 0'.
    for (const char* name : window::edit_commands)
        line += std::string(" ") + name + (window::command_enabled(p, name) ? " 1" : " 0");
    print_line(line);
    r.settle();
}

void window_close(Runner& r, const std::string&) {
    // Closing frees the patcher, so its pointer is not kept for use afterwards.
    window::close(front("window-close"));
    r.settle();
}

// The initializer runs the lambda during static initialization, which puts these commands in the
// table without a call from elsewhere; the bool exists only to trigger it.
const bool registered = [] {
    register_command({"window-snapshot", Arg::required, "FILE.png",
                      "paint the front window (its view at its size, every box in stacking "
                      "order) into a PNG file",
                      window_snapshot});
    register_command({"window-mouse", Arg::required, "'KIND X Y [MODIFIERS] [DX DY]'",
                      "a pointer event in the front window at X Y: KIND down, drag, up, move, "
                      "wheel or dblclick; the box under the pointer gets it (enter and leave as "
                      "the pointer crosses boxes); MODIFIERS key bits (Shift 2)",
                      window_mouse});
    register_command({"window-resize", Arg::required, "'W H'",
                      "resize the front window (within its limits)", window_resize});
    register_command({"window-type", Arg::required, "'BOXID VALUE'",
                      "type VALUE into the number box BOXID of the front window", window_type});
    register_command({"window-key", Arg::required, "'KEY [KEY...]'",
                      "press keys in the front window, one after the other: a key's name "
                      "(a, 5, Delete, BackSpace, Return, Escape, Left, space...) after any of "
                      "ctrl+, shift+, alt+ ('ctrl+a Delete'); a bound key runs its command "
                      "(ctrl+x cut, ctrl+c copy, ctrl+v paste, Delete or BackSpace clr, ctrl+a "
                      "selectall), a number box being typed into takes digits, Return and "
                      "Escape, and the focused box (the last clicked) gets the others",
                      window_key});
    register_command({"window-command", Arg::required, "NAME",
                      "choose an edit command in the front window: cut, copy, paste, clr, "
                      "selectall, undo, redo, quantize, duplicate, zoomfit or solo (nothing "
                      "happens when it is not enabled)",
                      window_command});
    register_command({"window-enabled", Arg::none, "",
                      "print which edit commands the front window offers: 'enabled cut N copy "
                      "N paste N clr N selectall N undo N ...'",
                      window_enabled});
    register_command({"window-close", Arg::none, "",
                      "close the front window (its patcher is freed)", window_close});
    return true;
}();

} // namespace

} // namespace vyr::tool
