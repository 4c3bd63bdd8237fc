// The options that hold for the whole run wherever they stand: on the command line, or on a
// line of a script that the command line runs (at any depth). They are found before anything
// runs, so that "--run 1000 --realtime" paces the run it follows, too.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vyr::tool {

struct WholeRunOption {
    std::string name; // without dashes
    std::string argument;
};

// The commands in `whole_run` that appear anywhere in the arguments (argv without the
// program's name) or in the scripts they run, each once, in the order of `whole_run` (so that
// one option can rely on another: the SoundFont before the render that opens it). A script
// that cannot be read is skipped here; running it reports that. Throws Failure when an option
// appears again with another argument ("render: given twice, 'a.wav' and 'b.wav'"), but for
// the options in `repeatable` (two live ports), which are found once for each argument, in the
// order they stand.
std::vector<WholeRunOption> whole_run_options(std::span<char* const> args,
                                              std::span<const std::string> whole_run,
                                              std::span<const std::string> repeatable = {});

} // namespace vyr::tool
