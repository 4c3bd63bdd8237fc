// makenote [VELOCITY] [DURATION]: a pitch at inlet 0 (hot) goes out with the velocity now
// (outlet 1 velocity, then outlet 0 pitch), and again with velocity 0 DURATION ms later.
// Inlet 1 sets the velocity, inlet 2 the duration; a list at the left is "pitch velocity
// duration". "stop" ends every sounding note now, "clear" forgets them without a note-off.
#include "core/state.h"
#include "midi/midi_boxes.h"

#include <algorithm>
#include <map>
#include <new>
#include <unordered_map>

namespace vyr::midi {

namespace {

// The notes waiting for their note-off, by due time (equal times in the order they were
// made), and each pitch's place there: one note per pitch sounds at a time.
struct sounding_notes {
    std::multimap<double, vyr_long> due;
    std::unordered_map<vyr_long, std::multimap<double, vyr_long>::iterator> by_pitch;
};

// The object header first, then the C++ state built in place.
struct makenote_box {
    vyr_object ob;
    vyr_long velocity;
    double duration_ms;
    vyr_clock* clock;
    void* pitch_out;
    void* velocity_out;
    sounding_notes notes;
};

vyr_class* makenote_class = nullptr;

void send_note(makenote_box* x, vyr_long pitch, vyr_long velocity) {
    outlet_int(x->velocity_out, velocity);
    outlet_int(x->pitch_out, pitch);
}

void arm(makenote_box* x) {
    if (x->notes.due.empty()) {
        clock_unset(x->clock);
        return;
    }
    clock_fdelay(x->clock, std::max(0.0, x->notes.due.begin()->first - gettime_forobject(x)));
}

// Forgets a pitch's waiting note-off; true when it had one.
bool forget(makenote_box* x, vyr_long pitch) {
    auto it = x->notes.by_pitch.find(pitch);
    if (it == x->notes.by_pitch.end()) return false;
    x->notes.due.erase(it->second);
    x->notes.by_pitch.erase(it);
    return true;
}

// The note-offs that are due. Each is taken off the list before it goes out, so that a box
// reached from the outlet may play into this makenote again.
void makenote_tick(makenote_box* x) {
    const double now = gettime_forobject(x);
    while (!x->notes.due.empty() && x->notes.due.begin()->first <= now) {
        const vyr_long pitch = x->notes.due.begin()->second;
        forget(x, pitch);
        send_note(x, pitch, 0);
    }
    arm(x);
}

// A repeated pitch ends the note it still sounds before it starts again; velocity 0 only
// ends it.
void makenote_int(makenote_box* x, vyr_long pitch) {
    if (forget(x, pitch)) {
        arm(x);
        send_note(x, pitch, 0);
    }
    if (x->velocity == 0) return;
    const double due = gettime_forobject(x) + x->duration_ms;
    try {
        auto at = x->notes.due.emplace(due, pitch);
        try {
            x->notes.by_pitch.emplace(pitch, at);
        } catch (const std::bad_alloc&) {
            x->notes.due.erase(at);
            throw;
        }
    } catch (const std::bad_alloc&) {
        object_error(x, "out of memory: note not made");
        return;
    }
    arm(x);
    send_note(x, pitch, x->velocity);
}

void makenote_float(makenote_box* x, double pitch) {
    makenote_int(x, static_cast<vyr_long>(pitch));
}

void makenote_in1(makenote_box* x, vyr_long velocity) {
    x->velocity = std::max<vyr_long>(0, velocity);
}

void makenote_in2(makenote_box* x, vyr_long duration) {
    x->duration_ms = static_cast<double>(std::max<vyr_long>(0, duration));
}

void makenote_list(makenote_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    if (argc <= 0) return;
    if (argc > 2) x->duration_ms = std::max(0.0, atom_getfloat(&argv[2]));
    if (argc > 1) makenote_in1(x, atom_getlong(&argv[1]));
    makenote_int(x, atom_getlong(&argv[0]));
}

void makenote_stop(makenote_box* x) {
    while (!x->notes.due.empty()) {
        const vyr_long pitch = x->notes.due.begin()->second;
        forget(x, pitch);
        send_note(x, pitch, 0);
    }
    arm(x);
}

void makenote_clear(makenote_box* x) {
    x->notes.due.clear();
    x->notes.by_pitch.clear();
    arm(x);
}

void* makenote_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<makenote_box*>(object_alloc(makenote_class));
    if (!x) return nullptr;
    x->velocity = argc > 0 ? std::max<vyr_long>(0, atom_getlong(&argv[0])) : 0;
    x->duration_ms = argc > 1 ? std::max(0.0, atom_getfloat(&argv[1])) : 0.0;
    ::new (static_cast<void*>(&x->notes)) sounding_notes();
    intin(x, 2);
    intin(x, 1);
    x->velocity_out = outlet_new(x, nullptr);
    x->pitch_out = outlet_new(x, nullptr);
    x->clock = clock_new(x, as_method(makenote_tick));
    return x;
}

void makenote_free(makenote_box* x) {
    object_free(x->clock);
    x->notes.~sounding_notes();
}

} // namespace

void register_makenote() {
    makenote_class = class_new("makenote", as_method(makenote_new), as_method(makenote_free),
                               sizeof(makenote_box), nullptr, VYR_A_GIMME, 0);
    class_addmethod(makenote_class, as_method(makenote_int), "int", VYR_A_LONG, 0);
    class_addmethod(makenote_class, as_method(makenote_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(makenote_class, as_method(makenote_list), "list", VYR_A_GIMME, 0);
    class_addmethod(makenote_class, as_method(makenote_in1), "in1", VYR_A_LONG, 0);
    class_addmethod(makenote_class, as_method(makenote_in2), "in2", VYR_A_LONG, 0);
    class_addmethod(makenote_class, as_method(makenote_stop), "stop", 0);
    class_addmethod(makenote_class, as_method(makenote_clear), "clear", 0);
    class_register(common().s_box, makenote_class);
}

} // namespace vyr::midi
