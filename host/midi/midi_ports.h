// The host's MIDI ports: the outputs it has open (the built-in synth, a renderer, live ports)
// and the inputs whose notes reach every `notein` box. One set per Host. Nothing here knows
// of JACK, ALSA or FluidSynth: each port is a class of its own room that implements
// MidiOutput, or that calls deliver_input for what arrives.
//
// Threads. Module code and boxes run under the host's one lock, on the main thread or on the
// scheduler thread; so do all calls here, and so does every MidiOutput::send (it is called by
// the box that sends, on the thread delivering that box's message). An audio or MIDI driver
// thread never calls into MidiPorts: a live input hands what it receives to the host (a
// lock-free queue of its own), and the host calls deliver_input under its lock; a live output
// hands what send gives it to its driver thread the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyr {
class Host;
}

namespace vyr::midi {

// One short MIDI message: a status byte (kind in the high nibble, channel - 1 in the low)
// and one or two data bytes. Made by the functions below, which bring every number into its
// range, so a message is always valid MIDI.
struct ShortMessage {
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t size = 3; // bytes in use: 2 for a program change, else 3

    int kind() const { return status & 0xF0; }          // 0x80 note-off, 0x90 note-on, ...
    int channel() const { return (status & 0x0F) + 1; } // 1..16
};

inline constexpr int note_off_kind = 0x80;
inline constexpr int note_on_kind = 0x90;
inline constexpr int control_change_kind = 0xB0;
inline constexpr int program_change_kind = 0xC0;

// Numbers out of range are brought into it: channel to 1..16, data to 0..127.
int clamp_channel(long channel);
int clamp_data(long value);

// A note-on; velocity 0 is sent as a note-on of velocity 0 (the usual note-off of running
// status, which every synth and port takes as one).
ShortMessage note_message(long channel, long pitch, long velocity);
// `program` counted from 0 (MIDI's own numbering).
ShortMessage program_message(long channel, long program);
ShortMessage control_message(long channel, long controller, long value);

// True for a note-on of velocity > 0 (a note starts), and for a note-off or a note-on of
// velocity 0 (a note ends).
bool is_note(const ShortMessage& m);

// A MIDI output the host has open.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    // One message at `time_ms`, the host's logical time when it was sent (Host::now():
    // virtual milliseconds, or the scheduler's time in real time). Times never go back. Called
    // with the host lock held; must not wait on a driver, call back into the host or throw.
    virtual void send(double time_ms, const ShortMessage& message) = 0;
    // A short name for messages ("synth", "jack:midi_out").
    virtual std::string name() const = 0;
};

// Called with each message that reaches the host's inputs (a `notein` box is one).
class InputListener {
  public:
    virtual void received(const ShortMessage& message) = 0;

  protected:
    ~InputListener() = default;
};

class MidiPorts {
  public:
    MidiPorts() = default;
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;
    ~MidiPorts();

    // Outputs. The ports own them; an output stays open until close_outputs or the end of
    // the host. Returns the output, for its opener to keep talking to it (a renderer's final
    // write).
    MidiOutput* add_output(std::unique_ptr<MidiOutput> output);
    // Sends to every open output, in the order they were opened, at the host's logical time.
    void send(double time_ms, const ShortMessage& message) const;
    bool has_outputs() const { return !outputs_.empty(); }
    // Closes every output, newest first.
    void close_outputs();

    // Inputs. A listener stays until it removes itself (a box in its destructor).
    void add_listener(InputListener* listener);
    void remove_listener(InputListener* listener);
    // Hands one message that arrived at an input to every listener, in the order they were
    // added (a listener added or removed meanwhile takes effect from the next message).
    // Called by the host, under its lock, on the thread that delivers input.
    void deliver_input(const ShortMessage& message);

  private:
    std::vector<std::unique_ptr<MidiOutput>> outputs_;
    std::vector<InputListener*> listeners_;
};

// The ports of a host (made on first use, ended with the host after its boxes).
MidiPorts& ports_of(Host& host);
// The current host's ports.
MidiPorts& current_ports();

} // namespace vyr::midi
