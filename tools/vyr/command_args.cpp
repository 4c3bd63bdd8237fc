// Arguments of the box and window commands.
#include "command_args.h"

#include <filesystem>

namespace vyr::tool {

// Turns argument words into what the box commands work with: a file name placed in the host's
// default folder, and a pointer record filled from two, three or five words. The words are indexed
// without a test, so a caller must check their count first.
std::string file_path(Runner& r, const std::string& name) {
    const std::string& folder = r.host().default_folder();
    // An absolute name, or any name while no default folder is set, goes through unchanged; with
    // the folder /a, b.png becomes /a/b.png.
    if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
    return (std::filesystem::path(folder) / name).string();
}

Pointer parse_pointer(const char* command, std::span<const std::string> w, bool wheel) {
    Pointer p;
    p.pt = {parse_number(command, w[0]), parse_number(command, w[1])};
    if (w.size() >= 3) p.modifiers = whole_number(command, w[2], "modifiers", 65535);
    if (w.size() == 5) {
        if (!wheel) throw Failure(std::string(command) + ": DX DY are for wheel events");
        p.dx = parse_number(command, w[3]);
        p.dy = parse_number(command, w[4]);
    }
    return p;
}

} // namespace vyr::tool
