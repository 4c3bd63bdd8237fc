// Gathering a saved sequence's events while its lines are read, and handing them over at once.
#include "sequencer/restore_batch.h"

#include "eventlist/event_list.h"
#include "sequencer/shared_mirror.h"

#include <algorithm>
#include <climits>
#include <new>
#include <span>

namespace {

// The gathered events' addresses. It grows in place where it can (a long one is moved by the
// system's pages, not copied), which a vector cannot: a long saved sequence is a million lines.
class gathered_events {
  public:
    gathered_events() = default;
    gathered_events(gathered_events&& o) noexcept : at_(o.at_), size_(o.size_), room_(o.room_) {
        o.at_ = nullptr;
        o.size_ = o.room_ = 0;
    }
    gathered_events(const gathered_events&) = delete;
    gathered_events& operator=(const gathered_events&) = delete;
    gathered_events& operator=(gathered_events&&) = delete;
    ~gathered_events() {
        if (at_) sysmem_freeptr(at_);
    }

    bool empty() const { return size_ == 0; }
    seq_event* back() const { return at_[size_ - 1]; }
    void pop_back() { --size_; }
    seq_event* const* begin() const { return at_; }
    seq_event* const* end() const { return at_ + size_; }
    std::span<seq_event* const> all() const { return {at_, size_}; }
    // Throws std::bad_alloc, changing nothing, when it cannot grow.
    void push_back(seq_event* e) {
        if (size_ == room_) grow();
        at_[size_++] = e;
    }

  private:
    void grow() {
        const size_t room = room_ ? room_ * 2 : 1024;
        if (room > size_t(LONG_MAX) / sizeof(seq_event*)) throw std::bad_alloc();
        void* moved = sysmem_resizeptr(at_, long(room * sizeof(seq_event*)));
        if (!moved) throw std::bad_alloc();
        at_ = static_cast<seq_event**>(moved);
        room_ = room;
    }

    seq_event** at_ = nullptr;
    size_t size_ = 0;
    size_t room_ = 0;
};

} // namespace

struct restore_batch {
    // Made, in line order (which is time order), and in neither list yet.
    gathered_events events;
    // Blocks made ahead, a run at a time, so that the events lie in memory in time order.
    static constexpr long run = 256;
    seq_event* spare[run];
    long spare_count = 0;

    seq_event* fresh_event() {
        if (spare_count == 0) {
            static_assert(sizeof(seq_event*) == sizeof(void*));
            spare_count = std::max(
                sysmem_newptrs(long(sizeof(seq_event)), run, reinterpret_cast<void**>(spare)), 0L);
            std::reverse(spare, spare + spare_count); // taken from the back
        }
        return spare_count ? spare[--spare_count] : nullptr;
    }
    void free_spares() {
        while (spare_count)
            sysmem_freeptr(spare[--spare_count]);
    }
};

namespace {

// Each event as adding it would make it, announced to any listener, as far as memory lasts
// (the first event that finds none stops it, and one line says how many were not added); each
// gathered block is given back before its copy is made, so this needs no more memory.
void add_one_by_one(sequencer* x, std::span<seq_event* const> events) {
    size_t k = 0;
    for (; k < events.size(); ++k) {
        int32_t values[EV_COUNT];
        std::copy(events[k]->v, events[k]->v + EV_COUNT, values);
        sysmem_freeptr(events[k]);
        seq_event* e = nullptr;
        try {
            e = sequencer_add_event_quietly(x, values);
        } catch (const std::bad_alloc&) {
        }
        if (!e) break;
        x->cursor = e;
    }
    if (k == events.size()) return;
    x->cursor = nullptr;
    object_error(x, "out of memory: %ld events not added", long(events.size() - k));
    for (++k; k < events.size(); ++k)
        sysmem_freeptr(events[k]);
}

void close_batch(sequencer* x) {
    restore_batch* b = x->restoring;
    if (!b) return;
    x->restoring = nullptr;
    for (seq_event* e : b->events)
        sysmem_freeptr(e);
    b->free_spares();
    b->~restore_batch();
    sysmem_freeptr(b);
}

} // namespace

void restore_batch_lines(sequencer* x, long giving) {
    if (!giving) {
        restore_batch_hand_over(x);
        close_batch(x);
    }
    x->saved_lines_open = giving != 0;
}

void restore_batch_begin(sequencer* x) {
    if (!x->saved_lines_open || x->restoring || !alone_on_shared_list(x)) return;
    void* memory = sysmem_newptr(sizeof(restore_batch));
    if (memory) x->restoring = new (memory) restore_batch; // none: the lines add one by one
}

bool restore_batch_take(sequencer* x, const int32_t values[EV_COUNT]) {
    restore_batch* b = x->restoring;
    // Gathered only into empty lists: events added meanwhile one by one (a note-on line) make
    // the rest go that way too.
    if (!b || (b->events.empty() && linklist_getsize(x->events) != 0)) return false;
    seq_event* e = b->fresh_event();
    if (e) {
        try {
            b->events.push_back(e);
            std::copy(values, values + EV_COUNT, e->v);
            return true;
        } catch (const std::bad_alloc&) {
            if (!b->events.empty() && b->events.back() == e) b->events.pop_back();
            sysmem_freeptr(e);
        }
    }
    // The events so far go first, so that this one still comes after them.
    restore_batch_hand_over(x);
    return false;
}

void restore_batch_hand_over(sequencer* x) {
    restore_batch* b = x->restoring;
    if (!b || b->events.empty()) return;
    const gathered_events events(std::move(b->events));
    event_list* list = x->shared_list;
    // Each list takes them all or none, so that the two never differ. They come in time order,
    // so the notes still hanging are registered in time order, as they came.
    if (alone_on_shared_list(x) && sequencer_load_events(x, events.all())) {
        if (event_list_load(list, x->events, std::nullopt)) {
            x->cursor = events.back();
            return;
        }
        sequencer_unload_events(x);
    }
    // Someone else hears the list, one of them holds events, or there was no room to take
    // them at once.
    add_one_by_one(x, events.all());
}

void restore_batch_discard(sequencer* x) {
    close_batch(x);
}
