// Gathering a file's notes, pairing their ends, and handing them over in time order.
#include "files/note_batch.h"

#include <algorithm>
#include <span>

#include "eventlist/event_list.h"

note_batch::note_batch() {
    std::fill(std::begin(head_), std::end(head_), no_note);
    std::fill(std::begin(tail_), std::end(tail_), no_note);
}

note_batch::~note_batch() {
    for (seq_event* e : events_)
        sysmem_freeptr(e);
}

bool note_batch::start(const int32_t values[P_COUNT]) {
    if (events_.size() >= uint32_t(INT32_MAX)) return false;
    auto* e = static_cast<seq_event*>(sysmem_newptr(sizeof(seq_event)));
    if (!e) return false;
    std::copy(values, values + P_COUNT, e->v);
    if (!events_.empty() && events_.back()->v[P_TIME] > e->v[P_TIME]) in_order_ = false;
    const auto index = int32_t(events_.size());
    events_.push_back(e);
    next_.push_back(no_note);
    const auto pitch = size_t(uint8_t(e->v[P_PITCH]));
    if (tail_[pitch] == no_note)
        head_[pitch] = index;
    else
        next_[size_t(tail_[pitch])] = index;
    tail_[pitch] = index;
    return true;
}

void note_batch::end(int32_t pitch, int64_t time) {
    const auto p = size_t(uint8_t(pitch));
    const int32_t oldest = head_[p];
    if (oldest == no_note) return;
    head_[p] = next_[size_t(oldest)];
    if (head_[p] == no_note) tail_[p] = no_note;
    seq_event* e = events_[size_t(oldest)];
    const int64_t duration = time - e->v[P_TIME];
    e->v[P_DUR] = int32_t(std::clamp<int64_t>(duration, 0, INT32_MAX));
}

std::vector<seq_event*> note_batch::time_order() const {
    const size_t n = events_.size();
    // Sort keys: the time (sign bit flipped, so that unsigned order is time order) above the
    // index in file order, which makes every key distinct and the merge stable.
    std::vector<uint64_t> keys(n);
    std::vector<size_t> run_ends;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = uint32_t(events_[i]->v[P_TIME]) ^ 0x80000000u;
        keys[i] = (uint64_t(t) << 32) | i;
        if (i > 0 && keys[i] < keys[i - 1]) run_ends.push_back(i);
    }
    run_ends.push_back(n);
    // Each track chunk is a run in time order. They are merged in one pass through a tree of
    // losers over the runs' first keys: log2(runs) comparisons an event.
    const size_t runs = run_ends.size();
    size_t leaves = 1;
    while (leaves < runs)
        leaves *= 2;
    constexpr uint64_t spent = UINT64_MAX; // a run with nothing left (no key is this large)
    std::vector<size_t> next(leaves, 0), end(leaves, 0);
    std::vector<uint64_t> head(leaves, spent);
    for (size_t r = 0; r < runs; ++r) {
        next[r] = r == 0 ? 0 : run_ends[r - 1];
        end[r] = run_ends[r];
        head[r] = keys[next[r]];
    }
    // loser[node] for the inner nodes 1 .. leaves-1; loser[0] the overall winner.
    std::vector<size_t> loser(leaves, 0);
    std::vector<size_t> winner(2 * leaves);
    for (size_t r = 0; r < leaves; ++r)
        winner[leaves + r] = r;
    for (size_t node = leaves - 1; node >= 1; --node) {
        const size_t a = winner[2 * node], b = winner[2 * node + 1];
        const bool a_wins = head[a] < head[b];
        winner[node] = a_wins ? a : b;
        loser[node] = a_wins ? b : a;
    }
    loser[0] = winner[1];
    std::vector<seq_event*> ordered(n);
    for (size_t k = 0; k < n; ++k) {
        size_t w = loser[0];
        ordered[k] = events_[uint32_t(head[w])];
        head[w] = ++next[w] < end[w] ? keys[next[w]] : spent;
        for (size_t node = (w + leaves) / 2; node >= 1; node /= 2)
            if (head[loser[node]] < head[w]) std::swap(loser[node], w);
        loser[0] = w;
    }
    return ordered;
}

void note_batch::commit(sequencer* x) {
    if (events_.empty()) return;
    std::vector<seq_event*> hanging;
    for (seq_event* e : events_)
        if (e->v[P_DUR] == -1) hanging.push_back(e);
    seq_event* last_read = events_.back();
    std::vector<int32_t>().swap(next_); // every end is paired: its memory can serve the lists
    std::vector<seq_event*> ordered;
    if (in_order_) {
        ordered.swap(events_);
    } else {
        ordered = time_order();
        events_.clear();
    }
    const auto kept = size_t(event_list_load(x->shared_list, ordered, hanging));
    sequencer_load_events(x, std::span(ordered).first(kept));
    if (kept < ordered.size()) {
        for (size_t k = kept; k < ordered.size(); ++k)
            sysmem_freeptr(ordered[k]);
        object_error(x, "out of memory: %ld events not added", long(ordered.size() - kept));
        last_read = kept ? ordered[kept - 1] : nullptr;
    }
    x->cursor = last_read;
}
