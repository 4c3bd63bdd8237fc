// The MIDI commands of the runner: notes arriving at the host's inputs as from a keyboard
// (--note-in), and a printed log of what reaches its outputs (--midi-print).
#include "commands.h"

#include "midi/midi_ports.h"
#include "output.h"

#include <cstdio>
#include <vector>

namespace vyr::tool {

namespace {

// Prints every message that reaches the host's outputs, at its logical time.
class PrintedOutput : public midi::MidiOutput {
  public:
    // Makes one text line of one message, its form chosen by the message's kind. The time is
    // printed with %g, which drops trailing zeros: 250 ms reads "250" and half a millisecond
    // "0.5".
    void send(double time_ms, const midi::ShortMessage& m) override {
        // Room for the longest form: a few words, one %g number and three ints stay under 96
        // characters, and snprintf would cut a longer line, not overrun.
        char line[96];
        const int ch = m.channel();
        switch (m.kind()) {
        case midi::note_on_kind:
        case midi::note_off_kind:
            // A note-off prints velocity 0 whatever release velocity it carries, so it reads like
            // a note-on with velocity 0: "midi 250 note 1 60 0".
            std::snprintf(line, sizeof line, "midi %g note %d %d %d", time_ms, ch, m.data1,
                          m.kind() == midi::note_off_kind ? 0 : m.data2);
            break;
        case midi::program_change_kind:
            // Programs run from 0 to 127 in the message but are printed from 1 to 128, so a data
            // byte of 0 prints as 1.
            std::snprintf(line, sizeof line, "midi %g program %d %d", time_ms, ch, m.data1 + 1);
            break;
        case midi::control_change_kind:
            std::snprintf(line, sizeof line, "midi %g control %d %d %d", time_ms, ch, m.data1,
                          m.data2);
            break;
        default:
            // Other kinds show the raw status byte, which for channel messages holds kind and
            // channel together, so no channel is printed apart.
            std::snprintf(line, sizeof line, "midi %g status %d %d %d", time_ms, m.status, m.data1,
                          m.data2);
        }
        print_line(line);
    }
    std::string name() const override { return "print"; }
};

void midi_print(Runner& r, const std::string&) {
    // The host's ports take over the new output; nothing here keeps a pointer to it.
    midi::ports_of(r.host()).add_output(std::make_unique<PrintedOutput>());
}

void note_in(Runner& r, const std::string& arg) {
    const std::vector<std::string> w = words(arg);
    if (w.size() != 2 && w.size() != 3) throw Failure("note-in: needs 'PITCH VELOCITY [CHANNEL]'");
    auto number = [](const std::string& text) {
        const double v = parse_number("note-in", text);
        // Clamped before the cast, which is undefined for a double that a long cannot hold.
        // Fractions are cut toward zero, so 60.7 gives 60. This is not the MIDI range: 200 goes on
        // to note_message as 200.
        return static_cast<long>(v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v);
    };
    const long channel = w.size() == 3 ? number(w[2]) : 1;
    // The channel comes last in the argument but first in the call: "60 100" becomes
    // note_message(1, 60, 100).
    midi::ports_of(r.host()).deliver_input(midi::note_message(channel, number(w[0]), number(w[1])));
    // Deferred work that the note set going runs before the next command.
    r.settle();
}

const bool registered = [] {
    register_command({"midi-print", Arg::none, "",
                      "print every message sent to the host's MIDI outputs: 'midi TIME note "
                      "CHANNEL PITCH VELOCITY', 'midi TIME program CHANNEL N' (1 to 128), 'midi "
                      "TIME control CHANNEL CONTROLLER VALUE'",
                      midi_print});
    register_command({"note-in", Arg::required, "'PITCH VELOCITY [CHANNEL]'",
                      "a note arrives now at the host's MIDI inputs, as from a keyboard (velocity "
                      "0 ends it; channel 1 when not given; numbers brought into range): every "
                      "notein box gets it",
                      note_in});
    return true;
}();

} // namespace

} // namespace vyr::tool
