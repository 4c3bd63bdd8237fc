// The box commands: pictures of boxes and of the top patcher, and mouse events.
#include "box/box_data.h"
#include "commands.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace vyr::tool {

namespace {

// A relative file name is taken in the default folder, as the file commands take it.
std::string file_path(Runner& r, const std::string& name) {
    const std::string& folder = r.host().default_folder();
    if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
    return (std::filesystem::path(folder) / name).string();
}

void box_snapshot(Runner& r, const std::string& arg) {
    auto [name, file] = split_first(arg);
    if (name.empty() || file.empty()) throw Failure("box-snapshot: needs 'NAME FILE.png'");
    vyr_object* b = r.box(name);
    if (std::string error = box::snapshot_box(b, file_path(r, file)); !error.empty())
        throw Failure("box-snapshot: " + name + ": " + error);
}

void snapshot(Runner& r, const std::string& arg) {
    if (arg.empty()) throw Failure("snapshot: needs FILE.png");
    if (std::string error = box::snapshot_patcher(r.top(), file_path(r, arg)); !error.empty())
        throw Failure("snapshot: " + error);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    for (auto [word, rest] = split_first(text); !word.empty();
         std::tie(word, rest) = split_first(rest))
        out.push_back(word);
    return out;
}

void mouse(Runner& r, const std::string& arg) {
    static const char* const usage = "mouse: needs 'NAME KIND X Y [MODIFIERS] [DX DY]'";
    const std::vector<std::string> w = words(arg);
    if (w.size() != 4 && w.size() != 5 && w.size() != 7) throw Failure(usage);
    vyr_object* b = r.box(w[0]);
    const std::optional<box::MouseKind> kind = box::mouse_kind_named(w[1]);
    if (!kind)
        throw Failure("mouse: unknown kind '" + w[1] +
                      "' (down, drag, up, enter, move, leave or wheel)");
    const vyr_pt pt{parse_number("mouse", w[2]), parse_number("mouse", w[3])};
    long modifiers = 0;
    if (w.size() >= 5) {
        const double m = parse_number("mouse", w[4]);
        if (m < 0 || m != std::floor(m) || m > 65535)
            throw Failure("mouse: bad modifiers '" + w[4] + "'");
        modifiers = static_cast<long>(m);
    }
    double dx = 0, dy = 0;
    if (w.size() == 7) {
        if (*kind != box::MouseKind::wheel) throw Failure("mouse: DX DY are for wheel events");
        dx = parse_number("mouse", w[5]);
        dy = parse_number("mouse", w[6]);
    }
    if (std::string error = box::deliver_mouse(b, *kind, pt, modifiers, dx, dy); !error.empty())
        throw Failure("mouse: " + w[0] + ": " + error);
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
