// timer: the time between two events. Bang at inlet 0 starts it again; a number at inlet 1
// sends the milliseconds of the host's logical time since that start (or since the box was
// made) out of outlet 0, as a float. Inlet 1 takes a number where patching hosts take a
// bang, because this host's numbered inlets carry numbers only.
#include "core/state.h"
#include "standard_boxes/list_boxes.h"

namespace vyr::boxes {

namespace {

struct timer_box {
    vyr_object ob;
    double start;
    void* outlet;
};

vyr_class* timer_class = nullptr;

void* timer_new(vyr_symbol*, long, vyr_atom*) {
    auto* x = static_cast<timer_box*>(object_alloc(timer_class));
    if (!x) return nullptr;
    x->start = gettime_forobject(x);
    intin(x, 1);
    x->outlet = outlet_new(x, nullptr);
    return x;
}

void timer_bang(timer_box* x) {
    x->start = gettime_forobject(x);
}

void timer_in1(timer_box* x, vyr_long) {
    outlet_float(x->outlet, gettime_forobject(x) - x->start);
}

} // namespace

void register_timer() {
    timer_class = class_new("timer", as_method(timer_new), nullptr, sizeof(timer_box), nullptr,
                            VYR_A_GIMME, 0);
    class_addmethod(timer_class, as_method(timer_bang), "bang", 0);
    class_addmethod(timer_class, as_method(timer_in1), "in1", VYR_A_LONG, 0);
    class_register(common().s_box, timer_class);
}

} // namespace vyr::boxes
