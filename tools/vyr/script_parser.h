// The vyr script format: one command per line, without the leading dashes ("obj a print",
// "run 500"). Blank lines and lines starting with "//" are skipped. Independent of the host,
// so that other programs (a fuzz target) can use it alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyr::tool {

struct ScriptLine {
    int line = 0;         // 1-based line number in the script
    std::string command;  // the first word ("obj")
    std::string argument; // the rest of the line, trimmed ("a print"); may be empty
};

// Splits a script into its command lines. Never fails: any text gives some lines.
std::vector<ScriptLine> parse_script(std::string_view text);

} // namespace vyr::tool
