// Gathering a file's notes, pairing their ends, and handing them over in time order.
#include "files/note_batch.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "eventlist/event_list.h"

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
    // Room for every helper first: a throw while one runs would end the process.
    std::vector<std::thread> helpers;
    helpers.reserve(parts);
    for (size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(merge_part, p);
        } catch (const std::system_error&) {
            merge_part(p); // no thread to be had: this one does it
        } catch (const std::bad_alloc&) {
            merge_part(p);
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

namespace {

// Adds `count` events one by one through x's own adding (sorted insertion, announced to the
// shared list's listeners), values_of(k, values) filling the values of the k-th (called for
// every k, also once adding has stopped). The cursor goes to the one added for the index
// `cursor_at` or, when that one is missing, the last one added. Memory running out stops the
// adding at the first event that finds none (the rest would find none either); one line says
// how many were not added.
template <class ValuesOf>
void add_one_by_one(sequencer* x, size_t count, size_t cursor_at, ValuesOf values_of) {
    long missing = 0;
    bool out_of_memory = false;
    seq_event* last_added = nullptr;
    seq_event* at = nullptr;
    for (size_t k = 0; k < count; ++k) {
        int32_t values[EV_COUNT];
        values_of(k, values);
        seq_event* e = nullptr;
        try {
            if (!out_of_memory) e = sequencer_add_event_quietly(x, values);
        } catch (const std::bad_alloc&) {
            e = nullptr;
        }
        if (e) {
            last_added = e;
            if (k == cursor_at) at = e;
        } else {
            out_of_memory = true;
            ++missing;
        }
    }
    x->cursor = at ? at : last_added;
    if (missing) object_error(x, "out of memory: %ld events not added", missing);
}

// order[k], the file index of the k-th note in time order, becomes the time position of the
// note of file index k: the permutation inverted in place, cycle by cycle.
void file_to_time_order(std::vector<uint32_t>& order) {
    constexpr uint32_t done = 0x80000000u; // file indices stay below it
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] & done) continue;
        uint32_t k = start, i = order[start]; // the note of file index i is k-th in time
        while (i != start) {
            const uint32_t next = order[i];
            order[i] = k | done;
            k = i;
            i = next;
        }
        order[start] = k | done;
    }
    for (uint32_t& k : order)
        k &= ~done;
}

} // namespace

void add_notes_one_by_one(sequencer* x, std::span<const midi::note> notes) {
    add_one_by_one(x, notes.size(), notes.size() - 1, [&](size_t k, int32_t* v) {
        const midi::note& n = notes[k];
        const int32_t values[EV_COUNT] = {n.time,    n.pitch, n.velocity, n.duration,
                                          n.channel, n.track, 0,          0};
        std::copy_n(values, EV_COUNT, v);
    });
}

void note_batch::commit(sequencer* x) {
    try {
        hand_over(x);
    } catch (const std::bad_alloc&) {
        // No room to put them in order (no event was made yet): they go in one by one, in
        // file order, as far as memory lasts.
        add_notes_one_by_one(x, notes_);
    }
    std::vector<midi::note>().swap(notes_);
}

void note_batch::hand_over(sequencer* x) {
    const size_t n = notes_.size();
    if (n == 0) return;
    bool in_order = true;
    size_t hanging_count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && notes_[i].time < notes_[i - 1].time) in_order = false;
        if (notes_[i].duration == -1) ++hanging_count;
    }
    // Every vector first, so that running out of memory leaves no event made.
    std::vector<uint32_t> order;
    if (!in_order) order = time_order();
    std::vector<seq_event*> ordered(n);
    // The notes that never ended are registered in file order. In time order, that is the
    // order the list takes them in; otherwise their positions in time order are listed, from
    // (file index, position) pairs sorted by file index.
    std::vector<uint64_t> hanging;
    std::vector<uint32_t> hanging_at;
    if (!in_order) {
        hanging.reserve(hanging_count);
        hanging_at.reserve(hanging_count);
    }

    // One batch of blocks, in ascending addresses: the events lie in memory in time order.
    static_assert(sizeof(seq_event*) == sizeof(void*));
    const auto made = size_t(std::max(
        sysmem_newptrs(long(sizeof(seq_event)), long(n), reinterpret_cast<void**>(ordered.data())),
        0L));
    if (made < n) {
        for (size_t k = 0; k < made; ++k)
            sysmem_freeptr(ordered[k]);
        throw std::bad_alloc(); // the notes are still here to go in one by one
    }
    size_t last_read = 0; // where the last note read lies in time order
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = in_order ? uint32_t(k) : order[k];
        seq_event* e = ordered[k];
        const midi::note& note = notes_[i];
        *e = {
            {note.time, note.pitch, note.velocity, note.duration, note.channel, note.track, 0, 0}};
        if (!in_order && e->v[EV_DUR] == -1) hanging.push_back(uint64_t(i) << 32 | k);
        if (i == n - 1) last_read = k;
    }
    std::vector<midi::note>().swap(notes_);
    std::sort(hanging.begin(), hanging.end());
    for (uint64_t h : hanging)
        hanging_at.push_back(uint32_t(h));
    std::vector<uint64_t>().swap(hanging);

    // Each list takes them all or stays empty, so that the two never differ. The sequencer's
    // list takes them first, and the shared list copies them from there: nothing else the
    // size of the sequence is held meanwhile.
    if (!sequencer_load_events(x, ordered)) return add_in_file_order(x, ordered, order);
    std::vector<seq_event*>().swap(ordered);
    if (event_list_load(x->shared_list, x->events,
                        in_order ? std::nullopt
                                 : std::optional<std::span<const uint32_t>>(hanging_at))) {
        x->cursor = static_cast<seq_event*>(linklist_getindex(x->events, long(last_read)));
        return;
    }
    // The events come back out of the sequencer's list, in time order, to go in one by one.
    try {
        ordered.reserve(n);
    } catch (const std::bad_alloc&) {
        // Not even room to hold them: the read keeps none of them.
        linklist_apply(
            x->events, [](void* e, void*) { sysmem_freeptr(e); }, nullptr);
        sequencer_unload_events(x);
        x->cursor = nullptr;
        object_error(x, "out of memory: %ld events not added", long(n));
        return;
    }
    for (void* e = linklist_getindex(x->events, 0); e; linklist_next(x->events, e, &e))
        ordered.push_back(static_cast<seq_event*>(e));
    sequencer_unload_events(x);
    add_in_file_order(x, ordered, order);
}

void note_batch::add_in_file_order(sequencer* x, std::span<seq_event*> in_time_order,
                                   std::vector<uint32_t>& order) {
    // No room for the lists to take them at once: they go in one by one in file order, as the
    // notes were read (so that the notes left hanging are ended in the same order), as far as
    // memory lasts. Each event's block is given back before its copy is made, so this needs no
    // more memory than the batch. `order` (empty when the file was in time order) gives the
    // file index of each position in time order.
    const size_t n = in_time_order.size();
    const bool in_order = order.empty();
    if (!in_order) file_to_time_order(order);
    add_one_by_one(x, n, n - 1, [&](size_t i, int32_t* v) {
        seq_event*& e = in_time_order[in_order ? i : order[i]];
        std::copy_n(e->v, EV_COUNT, v);
        sysmem_freeptr(e);
    });
}
