// The host's set of MIDI outputs and input listeners, and the short messages they carry.
#include "midi/midi_ports.h"

#include "core/state.h"

#include <algorithm>

namespace vyr::midi {

int clamp_channel(long channel) {
    return static_cast<int>(std::clamp(channel, 1L, 16L));
}

int clamp_data(long value) {
    return static_cast<int>(std::clamp(value, 0L, 127L));
}

namespace {

ShortMessage make(int kind, long channel, long data1, long data2, uint8_t size) {
    ShortMessage m;
    m.status = static_cast<uint8_t>(kind | (clamp_channel(channel) - 1));
    m.data1 = static_cast<uint8_t>(clamp_data(data1));
    m.data2 = static_cast<uint8_t>(size == 3 ? clamp_data(data2) : 0);
    m.size = size;
    return m;
}

} // namespace

ShortMessage note_message(long channel, long pitch, long velocity) {
    return make(note_on_kind, channel, pitch, velocity, 3);
}

ShortMessage program_message(long channel, long program) {
    return make(program_change_kind, channel, program, 0, 2);
}

ShortMessage control_message(long channel, long controller, long value) {
    return make(control_change_kind, channel, controller, value, 3);
}

bool is_note(const ShortMessage& m) {
    return m.kind() == note_on_kind || m.kind() == note_off_kind;
}

MidiPorts::~MidiPorts() {
    close_outputs();
}

MidiOutput* MidiPorts::add_output(std::unique_ptr<MidiOutput> output) {
    if (!output) return nullptr;
    outputs_.push_back(std::move(output));
    return outputs_.back().get();
}

void MidiPorts::send(double time_ms, const ShortMessage& message) const {
    for (const auto& out : outputs_)
        out->send(time_ms, message);
}

void MidiPorts::close_outputs() {
    while (!outputs_.empty())
        outputs_.pop_back();
}

void MidiPorts::add_listener(InputListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void MidiPorts::remove_listener(InputListener* listener) {
    std::erase(listeners_, listener);
}

void MidiPorts::deliver_input(const ShortMessage& message) {
    // A notein's outlets may reach a box that makes or frees another notein: deliver to the
    // listeners there were, skipping any that left meanwhile.
    const std::vector<InputListener*> now = listeners_;
    for (InputListener* l : now)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->received(message);
}

namespace {

struct ports_extension : Extension {
    MidiPorts ports;
};

const char ports_key = 0;

} // namespace

MidiPorts& ports_of(Host& host) {
    vyr_object* top = host.top_patcher();
    if (!top) {
        // The host is ending (its boxes are being freed): nothing is open any more.
        static MidiPorts closed;
        return closed;
    }
    if (auto* e = static_cast<ports_extension*>(object_extension(top, &ports_key))) return e->ports;
    auto e = std::make_unique<ports_extension>();
    MidiPorts& ports = e->ports;
    object_set_extension(top, &ports_key, std::move(e));
    return ports;
}

MidiPorts& current_ports() {
    return ports_of(Host::current());
}

} // namespace vyr::midi
