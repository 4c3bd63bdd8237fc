// Splitting scripts into command lines.
#include "script_parser.h"

namespace vyr::tool {

namespace {

// Cuts script text into numbered commands, trimming each line and splitting it at its first blank:
// "--run  500 " gives "run" and "500". The newline is left out of the blanks here because
// parse_script splits on it first.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<ScriptLine> parse_script(std::string_view text) {
    std::vector<ScriptLine> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before any line is skipped, so numbers match the script's own lines.
        ++number;
        std::string_view line = trim(raw);
        if (line.empty() || line.starts_with("//")) continue;
        // A line may keep the dashes of the command-line form.
        while (line.starts_with("-"))
            line.remove_prefix(1);
        size_t space = 0;
        while (space < line.size() && !blank(line[space]))
            ++space;
        ScriptLine out;
        out.line = number;
        out.command = std::string(line.substr(0, space));
        out.argument = std::string(trim(line.substr(space)));
        // A line of dashes alone leaves no command and is dropped.
        if (!out.command.empty()) lines.push_back(std::move(out));
    }
    return lines;
}

} // namespace vyr::tool
