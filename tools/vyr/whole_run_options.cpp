// Finding the whole-run options on the command line and in the scripts it runs.
#include "whole_run_options.h"

#include "commands.h"
#include "script_parser.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace vyr::tool {

namespace {

// Scripts run scripts at most this deep (as the runner allows).
constexpr int max_depth = 16;

struct Scan {
    std::span<const std::string> wanted;
    std::span<const std::string> repeatable;
    std::vector<WholeRunOption> found;
    // Each script is read once, however often it is run: a script that runs itself twice
    // must not cost two to the sixteenth reads.
    std::set<std::string> read;

    void see(const std::string& name, const std::string& argument) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) return;
        const bool repeats =
            std::find(repeatable.begin(), repeatable.end(), name) != repeatable.end();
        auto same = [&](const WholeRunOption& o) {
            return o.name == name && (!repeats || o.argument == argument);
        };
        auto it = std::find_if(found.begin(), found.end(), same);
        if (it == found.end())
            found.push_back({name, argument});
        else if (it->argument != argument)
            throw Failure(name + ": given twice, '" + it->argument + "' and '" + argument + "'");
    }

    void script(const std::string& path, int depth) {
        if (depth >= max_depth || !read.insert(path).second) return;
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        std::stringstream text;
        text << in.rdbuf();
        for (const ScriptLine& line : parse_script(text.str())) {
            see(line.command, line.argument);
            if (line.command == "script" && !line.argument.empty())
                script(line.argument, depth + 1);
        }
    }
};

} // namespace

std::vector<WholeRunOption> whole_run_options(std::span<char* const> args,
                                              std::span<const std::string> whole_run,
                                              std::span<const std::string> repeatable) {
    Scan scan{whole_run, repeatable, {}, {}};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        if (!word.starts_with("--")) continue;
        std::string name = word.substr(2);
        const Command* c = find_command(name);
        if (!c) continue;
        // Step over the command's argument as the run will, so that it is not taken for an
        // option.
        const bool has_next = i + 1 < args.size();
        std::string argument;
        if (c->arg == Arg::required && has_next) {
            argument = args[++i];
            if (name == "script") scan.script(argument, 1);
        } else if (c->arg == Arg::optional && has_next && args[i + 1][0] != '-') {
            argument = args[++i];
        }
        scan.see(name, argument);
    }
    auto rank = [&](const WholeRunOption& o) {
        return std::find(whole_run.begin(), whole_run.end(), o.name) - whole_run.begin();
    };
    std::stable_sort(scan.found.begin(), scan.found.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return scan.found;
}

} // namespace vyr::tool
