// The queue of set clocks, earliest first (equal due times in the order they were set): a
// binary heap of the clocks themselves, each knowing its place in it, so that setting,
// unsetting and firing a clock take no allocation and O(log n) steps (O(1) for the usual one
// or two pending clocks). The heap's storage grows only when more clocks are set at once than
// ever before.
#pragma once

#include <cstddef>
#include <vector>

struct vyr_clock;

namespace vyr {

class ClockQueue {
  public:
    bool empty() const { return heap_.empty(); }
    // The clock due first; the queue must not be empty.
    vyr_clock* top() const { return heap_.front(); }
    // Adds c, whose due time and order are set and which is not in the queue.
    void push(vyr_clock* c);
    // Removes c, which is in the queue.
    void remove(vyr_clock* c);
    void clear() { heap_.clear(); }

  private:
    void place(size_t i, vyr_clock* c);
    void sift_up(size_t i, vyr_clock* c);
    void sift_down(size_t i, vyr_clock* c);
    std::vector<vyr_clock*> heap_;
};

} // namespace vyr
