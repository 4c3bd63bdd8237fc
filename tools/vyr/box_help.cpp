// The help lines of the host's standard boxes (inlets and outlets counted from 0 at the left).
#include "box_help.h"

#include <array>
#include <utility>

namespace vyr::tool {

namespace {

// Holds a usage and an explanation for each standard box and joins them into one help text. The
// table is the only source, and box_help_text prints it in the order written here. A new box needs
// both an entry and a larger array size: too many entries do not compile, but too few leave null
// pointers at the end, from which no string can be built.
constexpr std::array<std::pair<const char*, const char*>, 11> boxes{{
    {"print [NAME]", "posts what it receives under NAME: 'NAME: SELECTOR ATOMS' (just the "
                     "atoms for int, float and list)"},
    {"delay [MS]", "bangs MS after it was started: a number sets the delay and starts it, bang "
                   "starts it, \"stop\" or a negative number stops it; inlet 1 sets the delay"},
    {"makenote [VELOCITY] [DURATION]",
     "inlets 0 pitch (hot), 1 velocity, 2 duration (ms); outlets 0 pitch, 1 velocity. A pitch "
     "goes out with the velocity now and with velocity 0 after the duration (a repeated pitch "
     "ends the earlier note first; velocity 0 only ends it); \"stop\" ends every note now, "
     "\"clear\" forgets them"},
    {"noteout [CHANNEL]", "inlets 0 pitch (hot), 1 velocity, 2 channel (1 to 16): a note-on "
                          "(velocity 0 ends the note) to every MIDI output the host has open"},
    {"notein [CHANNEL]", "outlets 0 pitch, 1 velocity, 2 channel, sent right to left for every "
                         "note arriving at the host's MIDI inputs (a note-off as velocity 0); "
                         "CHANNEL 1 to 16 keeps that channel only"},
    {"pgmout [CHANNEL]", "inlets 0 program (1 to 128, hot), 1 channel: a program change to "
                         "every MIDI output"},
    {"ctlout [CONTROLLER] [CHANNEL]", "inlets 0 value (hot), 1 controller, 2 channel: a "
                                      "controller value to every MIDI output"},
    {"pack [ITEMS...]", "one inlet per item (default 0 0; a float item as 0., a symbol item as "
                        "s or a word): inlet 0 sets item 0 and sends the list, bang sends it, a "
                        "list sets items from the left and sends; inlets 1.. set their item"},
    {"unpack [ITEMS...]", "one outlet per item (default 0 0): a list goes out item by item, "
                          "right to left, each as its outlet's type (int, float 0., symbol s)"},
    {"trigger TYPES... (or t)",
     "one outlet per type, sent right to left: b bang, i int, f float, l list, s symbol, a "
     "the message as it came; a number or another word is sent as that constant (default i i)"},
    {"timer", "bang at inlet 0 starts it again; a number at inlet 1 (numbered inlets take "
              "numbers) sends the milliseconds of the host's time since that start, or since "
              "the box was made, out of outlet 0"},
}};

} // namespace

std::string box_help_text() {
    std::string text = "Boxes (inlets and outlets counted from 0 at the left):\n";
    // Each entry becomes two lines: the usage indented by two spaces, then the help indented by
    // six, so "pgmout [CHANNEL]" stands above its description. Nothing is wrapped: the literals
    // split over several source lines are joined by the compiler into one long line, and a break
    // inside a help text would start its next line without the indent.
    for (const auto& [usage, help] : boxes)
        text += std::string("  ") + usage + "\n      " + help + "\n";
    return text;
}

} // namespace vyr::tool
