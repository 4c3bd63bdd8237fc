// The scheduler's time-ordered queue of pending clocks.
#include "core/host_state.h"

namespace vyr {

namespace {

// Due time first; the order of setting breaks ties, and is unique, so no two clocks are equal.
bool earlier(const vyr_clock* a, const vyr_clock* b) {
    return a->due < b->due || (a->due == b->due && a->order < b->order);
}

} // namespace

void ClockQueue::place(size_t i, vyr_clock* c) {
    heap_[i] = c;
    c->slot = i;
}

void ClockQueue::sift_up(size_t i, vyr_clock* c) {
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!earlier(c, heap_[parent])) break;
        place(i, heap_[parent]);
        i = parent;
    }
    place(i, c);
}

void ClockQueue::sift_down(size_t i, vyr_clock* c) {
    const size_t n = heap_.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && earlier(heap_[child + 1], heap_[child])) ++child;
        if (!earlier(heap_[child], c)) break;
        place(i, heap_[child]);
        i = child;
    }
    place(i, c);
}

void ClockQueue::push(vyr_clock* c) {
    heap_.push_back(c);
    sift_up(heap_.size() - 1, c);
}

void ClockQueue::remove(vyr_clock* c) {
    const size_t i = c->slot;
    vyr_clock* last = heap_.back();
    heap_.pop_back();
    if (last == c) return;
    // The last clock fills the hole and moves whichever way restores the order.
    if (i > 0 && earlier(last, heap_[(i - 1) / 2]))
        sift_up(i, last);
    else
        sift_down(i, last);
}

} // namespace vyr
