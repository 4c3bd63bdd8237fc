// The output commands: times before the printed lines, and lines of the script's own.
#include "commands.h"
#include "output.h"

namespace vyr::tool {

namespace {

void timestamps(Runner&, const std::string&) {
    if (Output* o = current_output()) o->set_timestamps(true);
}

void echo(Runner&, const std::string& arg) {
    print_line(arg);
}

const bool registered = [] {
    register_command({"timestamps", Arg::none, "",
                      "start every printed line with the time in whole ms at which it happened "
                      "and a space ('250 tick: bang'); virtual time, or real with --realtime",
                      timestamps});
    register_command({"echo", Arg::optional, "[TEXT]",
                      "print TEXT as a line of its own (a heading between a script's steps)",
                      echo});
    return true;
}();

} // namespace

} // namespace vyr::tool
