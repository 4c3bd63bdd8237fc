// The box commands: pictures of boxes and of the top patcher, and mouse events.
#include "box_layer/box_data.h"
#include "command_args.h"
#include "commands.h"

#include <span>
#include <vector>

namespace vyr::tool {

namespace {

// Paints one box or the whole top patcher into a file, and delivers mouse events to a box. A
// command that names a box finds it through the Runner, which throws when there is none. The work
// is then handed to the box layer, whose calls return an error text, empty on success, that
// becomes a Failure here with the command's name in front.
void box_snapshot(Runner& r, const std::string& arg) {
    // Only the first word is the name, so the file name may hold blanks: "b my pic.png" gives "b"
    // and "my pic.png".
    auto [name, file] = split_first(arg);
    if (name.empty() || file.empty()) throw Failure("box-snapshot: needs 'NAME FILE.png'");
    vyr_object* b = r.box(name);
    if (std::string error = box::snapshot_box(b, file_path(r, file)); !error.empty())
        throw Failure("box-snapshot: " + name + ": " + error);
}

void snapshot(Runner& r, const std::string& arg) {
    if (std::string error = box::snapshot_patcher(r.top(), file_path(r, arg)); !error.empty())
        throw Failure("snapshot: " + error);
}

void mouse(Runner& r, const std::string& arg) {
    static const char* const usage = "mouse: needs 'NAME KIND X Y [MODIFIERS] [DX DY]'";
    const std::vector<std::string> w = words(arg);
    // Four words are the bare event, five add the modifiers, seven the wheel's turn as well; six
    // would be a DX without its DY. parse_pointer relies on this test: it gets the words from the
    // third on, so 2, 3 or 5.
    if (w.size() != 4 && w.size() != 5 && w.size() != 7) throw Failure(usage);
    vyr_object* b = r.box(w[0]);
    const std::optional<box::MouseKind> kind = box::mouse_kind_named(w[1]);
    // The dblclick kind is refused like an unknown word, so a script cannot send one directly.
    if (!kind || *kind == box::MouseKind::dblclick)
        throw Failure("mouse: unknown kind '" + w[1] +
                      "' (down, drag, up, enter, move, leave or wheel)");
    const Pointer p =
        parse_pointer("mouse", std::span(w).subspan(2), *kind == box::MouseKind::wheel);
    if (std::string error = box::deliver_mouse(b, *kind, p.pt, p.modifiers, p.dx, p.dy);
        !error.empty())
        throw Failure("mouse: " + w[0] + ": " + error);
    // Deferred work that the event left runs now, so the next command finds it done.
    r.settle();
}

const bool registered = [] {
    register_command({"box-snapshot", Arg::required, "'NAME FILE.png'",
                      "paint box NAME alone, at its size on white, into a PNG file", box_snapshot});
    register_command({"snapshot", Arg::required, "FILE.png",
                      "paint every box of the top patcher into a PNG file", snapshot});
    register_command({"mouse", Arg::required, "'NAME KIND X Y [MODIFIERS] [DX DY]'",
                      "deliver a mouse event to box NAME: KIND down, drag, up, enter, move, "
                      "leave or wheel; X Y in the box; MODIFIERS key bits (Shift 2); DX DY the "
                      "wheel's turn",
                      mouse});
    return true;
}();

} // namespace

} // namespace vyr::tool
