// The delay box: bangs its outlet a set time after it was started. An int or float sets the
// delay and starts it; bang starts it with the current delay; "stop" or a negative number
// stops it; the right inlet sets the delay without starting.
#include "core/host_state.h"
#include "standard_boxes/standard_boxes.h"

namespace vyr {

namespace {

struct delay_box {
    vyr_object ob;
    double delay_ms;
    vyr_clock* clock;
    void* outlet;
};

vyr_class* delay_class = nullptr;

void delay_tick(delay_box* x) {
    outlet_bang(x->outlet);
}

void* delay_new(vyr_symbol* /*classname*/, long argc, vyr_atom* argv) {
    auto* x = static_cast<delay_box*>(object_alloc(delay_class));
    if (!x) return nullptr;
    x->delay_ms = argc > 0 ? atom_getfloat(&argv[0]) : 0.0;
    if (x->delay_ms < 0) x->delay_ms = 0;
    intin(x, 1);
    x->outlet = outlet_new(x, "bang");
    x->clock = clock_new(x, as_method(delay_tick));
    return x;
}

void delay_free(delay_box* x) {
    object_free(x->clock);
}

void delay_bang(delay_box* x) {
    clock_fdelay(x->clock, x->delay_ms);
}

void delay_stop(delay_box* x) {
    clock_unset(x->clock);
}

void delay_float(delay_box* x, double f) {
    if (f < 0) {
        delay_stop(x);
        return;
    }
    x->delay_ms = f;
    delay_bang(x);
}

void delay_int(delay_box* x, vyr_long n) {
    delay_float(x, static_cast<double>(n));
}

void delay_in1(delay_box* x, vyr_long n) {
    if (n >= 0) x->delay_ms = static_cast<double>(n);
}

} // namespace

void delay_register() {
    delay_class = class_new("delay", as_method(delay_new), as_method(delay_free), sizeof(delay_box),
                            nullptr, VYR_A_GIMME, 0);
    class_addmethod(delay_class, as_method(delay_bang), "bang", 0);
    class_addmethod(delay_class, as_method(delay_int), "int", VYR_A_LONG, 0);
    class_addmethod(delay_class, as_method(delay_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(delay_class, as_method(delay_stop), "stop", 0);
    class_addmethod(delay_class, as_method(delay_in1), "in1", VYR_A_LONG, 0);
    class_register(common().s_box, delay_class);
}

} // namespace vyr
