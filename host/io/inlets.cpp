// Inlets: the left inlet is the object itself; intin adds numbered integer inlets whose
// numbers arrive as "in<n>".
#include "core/host_state.h"
#include "io/io.h"

#include <string>

namespace vyr {

// Matches by number, not position, since inlets are stored in the order intin made them; 0 finds
// nothing, the left inlet having no entry.
Inlet* find_inlet(vyr_object* x, long number) {
    vyr_object_state* st = state_of(x);
    if (!st) return nullptr;
    for (auto& in : st->inlets)
        if (in->number == number) return in.get();
    return nullptr;
}

// Highest number plus one, so gaps count: an object with only inlet 3 answers 4, and one without
// state 0.
long object_inlet_count(void* x) {
    vyr_object_state* st = state_of(x);
    if (!st) return 0;
    long highest = 0;
    for (auto& in : st->inlets)
        highest = std::max(highest, in->number);
    return highest + 1;
}

} // namespace vyr

extern "C" VYR_EXPORT void* intin(void* x, short n) {
    auto* ob = static_cast<vyr_object*>(x);
    vyr_object_state* st = vyr::state_of(ob);
    if (!st || n < 1) return nullptr;
    // A repeated number gives back the same inlet, keeping numbers unique.
    if (vyr::Inlet* existing = vyr::find_inlet(ob, n)) return existing;
    auto in = std::make_unique<vyr::Inlet>();
    in->owner = ob;
    in->number = n;
    // deliver_to_inlet sends a number reaching inlet 2 as "in2".
    in->selector = gensym(("in" + std::to_string(n)).c_str());
    vyr::Inlet* result = in.get();
    st->inlets.push_back(std::move(in));
    return result;
}
