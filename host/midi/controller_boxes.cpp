// pgmout and ctlout: program changes and controller values to every MIDI output the host has
// open, at the host's logical time.
//
// pgmout [CHANNEL]: inlet 0 program, 1 to 128 (hot; sent as MIDI's 0 to 127), 1 channel.
// ctlout [CONTROLLER] [CHANNEL]: inlet 0 value (hot), 1 controller number, 2 channel.
// Numbers are brought into range when sent (program 1..128, controller and value 0..127,
// channel 1..16).
#include "core/state.h"
#include "midi/midi_boxes.h"
#include "midi/midi_ports.h"

#include <algorithm>

namespace vyr::midi {

namespace {

// Both writers of channel, pgmout_new and pgmout_in1, clamp it, so it stays within 1 to 16.
struct pgmout_box {
    vyr_object ob;
    vyr_long channel;
};

vyr_class* pgmout_class = nullptr;

// Without an argument the channel is 1; an argument out of range is clamped, so 20 gives channel
// 16.
void* pgmout_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<pgmout_box*>(object_alloc(pgmout_class));
    if (!x) return nullptr;
    x->channel = argc > 0 ? clamp_channel(atom_getlong(&argv[0])) : 1;
    intin(x, 1);
    return x;
}

// Clamping comes before the subtraction, so 0 and 1 both go out as 0, and 128 and 200 as 127.
void pgmout_int(pgmout_box* x, vyr_long program) {
    const vyr_long from_zero = std::clamp<vyr_long>(program, 1, 128) - 1;
    current_ports().send(gettime_forobject(x), program_message(x->channel, from_zero));
}

// The cast drops the fraction: 5.9 becomes program 5, sent as 4.
void pgmout_float(pgmout_box* x, double program) {
    pgmout_int(x, static_cast<vyr_long>(program));
}

// Sends nothing by itself; the new channel applies from the next program on.
void pgmout_in1(pgmout_box* x, vyr_long channel) {
    x->channel = clamp_channel(channel);
}

struct ctlout_box {
    vyr_object ob;
    vyr_long controller;
    vyr_long channel;
};

vyr_class* ctlout_class = nullptr;

// Arguments are read by position, so a channel can only be given after a controller; those left
// out become controller 0 and channel 1.
void* ctlout_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<ctlout_box*>(object_alloc(ctlout_class));
    if (!x) return nullptr;
    x->controller = argc > 0 ? clamp_data(atom_getlong(&argv[0])) : 0;
    x->channel = argc > 1 ? clamp_channel(atom_getlong(&argv[1])) : 1;
    intin(x, 2);
    intin(x, 1);
    return x;
}

// The value is passed on as it came, because control_message clamps it: 200 goes out as 127.
void ctlout_int(ctlout_box* x, vyr_long value) {
    current_ports().send(gettime_forobject(x), control_message(x->channel, x->controller, value));
}

void ctlout_float(ctlout_box* x, double value) {
    ctlout_int(x, static_cast<vyr_long>(value));
}

// Kept for later values; -5 is stored as 0.
void ctlout_in1(ctlout_box* x, vyr_long controller) {
    x->controller = clamp_data(controller);
}

void ctlout_in2(ctlout_box* x, vyr_long channel) {
    x->channel = clamp_channel(channel);
}

} // namespace

// Has to run before either box is made, since pgmout_new and ctlout_new allocate from the class
// pointers set here.
void register_controller_boxes() {
    pgmout_class = class_new("pgmout", as_method(pgmout_new), nullptr, sizeof(pgmout_box), nullptr,
                             VYR_A_GIMME, 0);
    class_addmethod(pgmout_class, as_method(pgmout_int), "int", VYR_A_LONG, 0);
    class_addmethod(pgmout_class, as_method(pgmout_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(pgmout_class, as_method(pgmout_in1), "in1", VYR_A_LONG, 0);
    class_register(common().s_box, pgmout_class);

    ctlout_class = class_new("ctlout", as_method(ctlout_new), nullptr, sizeof(ctlout_box), nullptr,
                             VYR_A_GIMME, 0);
    // The type after each name matches the handler's parameter, which is why int and float have
    // separate handlers.
    class_addmethod(ctlout_class, as_method(ctlout_int), "int", VYR_A_LONG, 0);
    class_addmethod(ctlout_class, as_method(ctlout_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(ctlout_class, as_method(ctlout_in1), "in1", VYR_A_LONG, 0);
    class_addmethod(ctlout_class, as_method(ctlout_in2), "in2", VYR_A_LONG, 0);
    class_register(common().s_box, ctlout_class);
}

} // namespace vyr::midi
