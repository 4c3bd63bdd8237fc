// Gathering a file's notes, pairing their ends, and handing them over in time order.
#include "files/note_batch.h"

#include <algorithm>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include "eventlist/event_list.h"

note_batch::note_batch() {
    std::fill(std::begin(head_), std::end(head_), no_note);
    std::fill(std::begin(tail_), std::end(tail_), no_note);
}

void note_batch::expect(size_t notes) {
    try {
        notes_.reserve(notes);
        next_.reserve(notes);
    } catch (const std::bad_alloc&) {
        // Growing as it goes still works.
    }
}

bool note_batch::start(int32_t time, uint8_t pitch, uint8_t velocity, uint8_t channel,
                       int32_t track) {
    if (notes_.size() >= uint32_t(INT32_MAX)) return false;
    const auto index = int32_t(notes_.size());
    try {
        notes_.push_back({time, -1, track, pitch, velocity, channel});
        next_.push_back(no_note);
    } catch (const std::bad_alloc&) {
        notes_.resize(size_t(index));
        next_.resize(size_t(index));
        return false;
    }
    if (index > 0 && time < notes_[size_t(index) - 1].time) in_order_ = false;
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
    held_note& note = notes_[size_t(oldest)];
    note.duration = int32_t(std::clamp<int64_t>(time - note.time, 0, INT32_MAX));
}

void note_batch::merge_runs(std::span<const size_t> begins, std::span<const size_t> ends,
                            uint32_t* out) const {
    // Merged in one pass through a tree of losers over the runs' first keys: log2(runs)
    // comparisons an event, without branches, each node holding its key so that a step up the
    // tree is one load.
    const size_t runs = begins.size();
    size_t leaves = 1;
    while (leaves < runs)
        leaves *= 2;
    constexpr uint64_t spent = UINT64_MAX; // a run with nothing left (no key is this large)
    struct entry {
        uint64_t key;
        size_t run;
    };
    std::vector<size_t> next(leaves, 0), end(leaves, 0);
    std::vector<entry> winner(2 * leaves);
    size_t total = 0;
    for (size_t r = 0; r < leaves; ++r) {
        if (r < runs) {
            next[r] = begins[r];
            end[r] = ends[r];
            total += end[r] - next[r];
        }
        winner[leaves + r] = {r < runs && next[r] < end[r] ? key(next[r]) : spent, r};
    }
    // loser[node] for the inner nodes 1 .. leaves-1.
    std::vector<entry> loser(leaves, entry{spent, 0});
    for (size_t node = leaves - 1; node >= 1; --node) {
        const entry& a = winner[2 * node];
        const entry& b = winner[2 * node + 1];
        const bool a_wins = a.key < b.key;
        winner[node] = a_wins ? a : b;
        loser[node] = a_wins ? b : a;
    }
    entry top = winner[1];
    for (size_t k = 0; k < total; ++k) {
        out[k] = uint32_t(top.key);
        const size_t r = top.run;
        entry w{++next[r] < end[r] ? key(next[r]) : spent, r};
        for (size_t node = (r + leaves) / 2; node >= 1; node /= 2) {
            const entry l = loser[node];
            const bool beaten = l.key < w.key;
            loser[node] = beaten ? w : l;
            w = beaten ? l : w;
        }
        top = w;
    }
}

std::vector<uint32_t> note_batch::time_order() const {
    const size_t n = notes_.size();
    // Each track chunk is a run in time order.
    std::vector<size_t> begins{0}, ends;
    for (size_t i = 1; i < n; ++i)
        if (notes_[i].time < notes_[i - 1].time) {
            ends.push_back(i);
            begins.push_back(i);
        }
    ends.push_back(n);
    std::vector<uint32_t> order(n);
    const size_t parts = merge_parts(n);
    if (parts < 2) {
        merge_runs(begins, ends, order.data());
        return order;
    }
    // A long file is merged in parts side by side: keys sampled across the file split it into
    // ranges of about equal size, each run is cut at the splitting keys (keys are distinct, so
    // the cuts are exact), and each part merges its pieces into its own stretch of the order.
    std::vector<uint64_t> samples;
    const size_t sample_count = 64 * parts;
    for (size_t s = 0; s < sample_count; ++s)
        samples.push_back(key(s * (n / sample_count)));
    std::sort(samples.begin(), samples.end());
    const size_t runs = begins.size();
    // cuts[p * runs + r]: where part p starts in run r; part `parts` is each run's end.
    std::vector<size_t> cuts((parts + 1) * runs);
    for (size_t r = 0; r < runs; ++r) {
        cuts[r] = begins[r];
        cuts[parts * runs + r] = ends[r];
        for (size_t p = 1; p < parts; ++p) {
            const uint64_t splitter = samples[p * sample_count / parts];
            size_t lo = cuts[(p - 1) * runs + r], hi = ends[r];
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (key(mid) < splitter)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            cuts[p * runs + r] = lo;
        }
    }
    std::vector<size_t> offsets(parts + 1, 0);
    for (size_t p = 0; p < parts; ++p) {
        offsets[p + 1] = offsets[p];
        for (size_t r = 0; r < runs; ++r)
            offsets[p + 1] += cuts[(p + 1) * runs + r] - cuts[p * runs + r];
    }
    auto merge_part = [&](size_t p) {
        merge_runs(std::span(cuts).subspan(p * runs, runs),
                   std::span(cuts).subspan((p + 1) * runs, runs), order.data() + offsets[p]);
    };
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(merge_part, p);
        } catch (const std::system_error&) {
            merge_part(p); // no thread to be had: this one does it
        }
    }
    merge_part(0);
    for (std::thread& t : helpers)
        t.join();
    return order;
}

size_t note_batch::merge_parts(size_t notes) {
    // Below this many notes a thread costs more than it saves.
    constexpr size_t smallest_part = size_t(1) << 17;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({notes / smallest_part, cores, size_t(4)});
}

void note_batch::commit(sequencer* x) {
    const size_t n = notes_.size();
    if (n == 0) return;
    std::vector<int32_t>().swap(next_); // every end is paired
    std::vector<uint32_t> order;
    if (!in_order_) order = time_order();

    std::vector<seq_event*> ordered(n);
    // (file index, position in time order) of the notes that never ended, to be registered in
    // file order.
    std::vector<std::pair<uint32_t, size_t>> hanging;
    seq_event* last_read = nullptr;
    // One batch of blocks, in ascending addresses: the events lie in memory in time order.
    static_assert(sizeof(seq_event*) == sizeof(void*));
    const auto made = size_t(std::max(
        sysmem_newptrs(long(sizeof(seq_event)), long(n), reinterpret_cast<void**>(ordered.data())),
        0L));
    for (size_t k = 0; k < made; ++k) {
        const uint32_t i = in_order_ ? uint32_t(k) : order[k];
        seq_event* e = ordered[k];
        const held_note& note = notes_[i];
        *e = {
            {note.time, note.pitch, note.velocity, note.duration, note.channel, note.track, 0, 0}};
        if (e->v[P_DUR] == -1) hanging.emplace_back(i, k);
        if (i == n - 1) last_read = e;
    }
    std::vector<held_note>().swap(notes_);
    std::vector<uint32_t>().swap(order);
    std::sort(hanging.begin(), hanging.end());
    std::vector<size_t> hanging_at(hanging.size());
    for (size_t k = 0; k < hanging.size(); ++k)
        hanging_at[k] = hanging[k].second;

    const auto kept =
        size_t(event_list_load(x->shared_list, std::span(ordered).first(made), hanging_at));
    sequencer_load_events(x, std::span(ordered).first(kept));
    if (kept < n) {
        for (size_t k = kept; k < made; ++k) {
            if (ordered[k] == last_read) last_read = nullptr;
            sysmem_freeptr(ordered[k]);
        }
        object_error(x, "out of memory: %ld events not added", long(n - kept));
        if (!last_read && kept) last_read = ordered[kept - 1];
    }
    x->cursor = last_read;
}
