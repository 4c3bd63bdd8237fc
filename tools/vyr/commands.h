// The registry of vyr commands. Each room adds its commands in its own file
// (tools/vyr/commands_<room>.cpp) with a static registration, e.g.
//
//     namespace {
//     void save(vyr::tool::Runner& r, const std::string& arg) { ... }
//     const bool registered = vyr::tool::register_command(
//         {"save", vyr::tool::Arg::required, "FILE", "save the top patcher to FILE", save});
//     }
//
// A command reports a usage error, an unknown NAME or an unknown CLASS by throwing
// vyr::tool::Failure; vyr then prints the message on standard error and exits 2.
#pragma once

#include "runtime.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vyr::tool {

class Runner;

// Whether a command takes an argument: on the command line the argument is the next word
// (an optional one only when it does not start with "-"); in a script, the rest of the line.
// The runner refuses an empty required argument, so a command never sees one.
enum class Arg { none, required, optional };

using CommandFn = std::function<void(Runner& runner, const std::string& argument)>;

struct Command {
    std::string name; // without dashes: "obj"
    Arg arg = Arg::none;
    std::string usage; // the argument's form for --help: "'NAME CLASS [ARGS...]'"
    std::string help;  // one line for --help
    CommandFn run;
};

// Adds a command; returns true (so that it can initialise a static). A second command of
// the same name replaces the first.
bool register_command(Command command);
const Command* find_command(std::string_view name);
// All commands in name order.
std::vector<const Command*> all_commands();

// The opener of a PATCH given on the command line (the files room sets it). Returns true.
bool set_patch_opener(CommandFn opener);
const CommandFn& patch_opener();

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What every command acts on.
class Runner {
  public:
    explicit Runner(Host& host) : host_(host) {}
    Host& host() { return host_; }
    vyr_object* top() { return host_.top_patcher(); }

    // The box called `name` in the top patcher; throws Failure("unknown box NAME").
    vyr_object* box(std::string_view name);
    // Runs one command by name with its argument (a script line, or a command-line option).
    void run(const std::string& name, const std::string& argument);
    // Runs a script file's lines in order.
    void run_script(const std::string& path);
    // Runs deferred work until none is left (after every message a command delivers).
    void settle() { host_.drain(); }
    // Runs a command that holds for the whole run (--realtime, --render FILE) before anything
    // else runs; where it stands later on, in the arguments or a script, it does not run again.
    void run_for_whole_run(const std::string& name, const std::string& argument);

    // Work for the end of a successful run (a render's file is written then). A step returns
    // "" or its error line. The steps run once, in the order they were added.
    void at_end(std::function<std::string()> step);
    // Runs the end steps; returns their errors.
    std::vector<std::string> finish();

  private:
    Host& host_;
    int script_depth_ = 0;
    std::vector<std::string> whole_run_done_;
    std::vector<std::function<std::string()>> end_steps_;
};

// Splits "WORD REST" into its first word and the trimmed rest.
std::pair<std::string, std::string> split_first(std::string_view text);
// Every blank-separated word of the text.
std::vector<std::string> words(std::string_view text);
// Parses a number argument; throws Failure("COMMAND: bad number ...").
double parse_number(std::string_view command, std::string_view text);
// Parses a whole number from 0 to `max`; throws Failure("COMMAND: bad WHAT 'TEXT'") for any
// other number.
long whole_number(std::string_view command, std::string_view text, std::string_view what,
                  double max);

} // namespace vyr::tool
