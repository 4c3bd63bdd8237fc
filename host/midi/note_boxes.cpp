// noteout and notein: notes to every MIDI output the host has open, and from its inputs.
//
// noteout [CHANNEL]: inlet 0 pitch (hot), 1 velocity, 2 channel; a list at the left is
// "pitch velocity channel". Each pitch sends a note-on (velocity 0: the note ends) at the
// host's logical time. Numbers are brought into range when sent (pitch and velocity 0..127,
// channel 1..16).
//
// notein [CHANNEL]: outlets 0 pitch, 1 velocity, 2 channel, sent right to left for every note
// that reaches the host's inputs (a note-off arrives as velocity 0). With a CHANNEL from 1 to
// 16 only that channel's notes come out; none, or 0, takes every channel.
#include "core/state.h"
#include "midi/midi_boxes.h"
#include "midi/midi_ports.h"

namespace vyr::midi {

namespace {

struct noteout_box {
    vyr_object ob;
    vyr_long velocity;
    vyr_long channel;
};

vyr_class* noteout_class = nullptr;

void* noteout_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<noteout_box*>(object_alloc(noteout_class));
    if (!x) return nullptr;
    x->velocity = 0;
    x->channel = argc > 0 ? clamp_channel(atom_getlong(&argv[0])) : 1;
    intin(x, 2);
    intin(x, 1);
    return x;
}

void noteout_int(noteout_box* x, vyr_long pitch) {
    current_ports().send(gettime_forobject(x), note_message(x->channel, pitch, x->velocity));
}

void noteout_float(noteout_box* x, double pitch) {
    noteout_int(x, static_cast<vyr_long>(pitch));
}

void noteout_in1(noteout_box* x, vyr_long velocity) {
    x->velocity = velocity;
}

void noteout_in2(noteout_box* x, vyr_long channel) {
    x->channel = clamp_channel(channel);
}

void noteout_list(noteout_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    if (argc <= 0) return;
    if (argc > 2) noteout_in2(x, atom_getlong(&argv[2]));
    if (argc > 1) noteout_in1(x, atom_getlong(&argv[1]));
    noteout_int(x, atom_getlong(&argv[0]));
}

struct notein_box : InputListener {
    MidiPorts* ports;
    int only_channel; // 0: every channel
    void* pitch_out;
    void* velocity_out;
    void* channel_out;

    void received(const ShortMessage& m) override {
        if (!is_note(m)) return;
        if (only_channel && m.channel() != only_channel) return;
        const int velocity = m.kind() == note_off_kind ? 0 : m.data2;
        outlet_int(channel_out, m.channel());
        outlet_int(velocity_out, velocity);
        outlet_int(pitch_out, m.data1);
    }
};

// The box record: the object header first, as every box has it, then the listener (which
// has a vtable and so cannot lead the record).
struct notein_record {
    vyr_object ob;
    notein_box listener;
};

vyr_class* notein_class = nullptr;

void* notein_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<notein_record*>(object_alloc(notein_class));
    if (!x) return nullptr;
    const vyr_long channel = argc > 0 ? atom_getlong(&argv[0]) : 0;
    auto* l = new (&x->listener) notein_box();
    l->only_channel = channel == 0 ? 0 : clamp_channel(channel);
    l->channel_out = outlet_new(x, nullptr);
    l->velocity_out = outlet_new(x, nullptr);
    l->pitch_out = outlet_new(x, nullptr);
    l->ports = &current_ports();
    l->ports->add_listener(l);
    return x;
}

void notein_free(notein_record* x) {
    x->listener.ports->remove_listener(&x->listener);
    x->listener.~notein_box();
}

} // namespace

void register_note_boxes() {
    noteout_class = class_new("noteout", as_method(noteout_new), nullptr, sizeof(noteout_box),
                              nullptr, VYR_A_GIMME, 0);
    class_addmethod(noteout_class, as_method(noteout_int), "int", VYR_A_LONG, 0);
    class_addmethod(noteout_class, as_method(noteout_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(noteout_class, as_method(noteout_list), "list", VYR_A_GIMME, 0);
    class_addmethod(noteout_class, as_method(noteout_in1), "in1", VYR_A_LONG, 0);
    class_addmethod(noteout_class, as_method(noteout_in2), "in2", VYR_A_LONG, 0);
    class_register(common().s_box, noteout_class);

    notein_class = class_new("notein", as_method(notein_new), as_method(notein_free),
                             sizeof(notein_record), nullptr, VYR_A_GIMME, 0);
    class_register(common().s_box, notein_class);
}

} // namespace vyr::midi
