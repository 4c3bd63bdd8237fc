// The pianoroll's own edits of the list and its undo history. Every change the box makes to a
// note is made here, through the list's messages, and recorded as the values it changed; undo
// and redo replay the records through the same messages, so that the list announces each
// change and the sequencer that owns the list follows it.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"

#include <utility>

namespace vyr::boxes {
namespace {

// Handles are renumbered when this many more exist than the history names.
constexpr size_t handle_slack = 4096;

History& hist(pianoroll* x) {
    return x->st->history;
}

uint32_t handle_for(History& h, void* id) {
    auto [it, fresh] = h.handle_of.try_emplace(id, static_cast<uint32_t>(h.note_of.size()));
    if (fresh) {
        h.note_of.push_back(id);
        h.dropped.push_back(0);
    }
    return it->second;
}

void* note_of(const History& h, uint32_t handle) {
    return handle < h.note_of.size() && !h.dropped[handle] ? h.note_of[handle] : nullptr;
}

// The list's calls themselves, marked as the box's own edits; each answers whether the list
// took the change.
void* list_add(pianoroll* x, const EventValues& values) {
    PianorollState& st = *x->st;
    if (!st.list) return nullptr;
    void* slot = nullptr;
    ++st.editing;
    const long result = st.calls.cloneevent(st.list, values.data(), &slot, 1);
    --st.editing;
    if (result != 0) return nullptr;
    EventValues check{};
    if (!pianoroll_copy_event(x, slot, check)) {
        object_error(x, "no sequencer took the new note");
        return nullptr;
    }
    return slot;
}

bool list_remove(pianoroll* x, void* id) {
    PianorollState& st = *x->st;
    EventValues v{};
    if (pianoroll_copy_event(x, id, v)) pianoroll_note_leaves(x, v);
    ++st.editing;
    st.calls.removeevent(st.list, id);
    --st.editing;
    return !pianoroll_copy_event(x, id, v);
}

// Sets one value; the value the list stored, or nothing when it took no change.
bool list_set(pianoroll* x, void* id, int index, double value, double* stored) {
    PianorollState& st = *x->st;
    EventValues before{};
    if (pianoroll_copy_event(x, id, before)) pianoroll_note_leaves(x, before);
    ++st.editing;
    const long result = st.calls.modifyeventvalue(st.list, id, index, value);
    --st.editing;
    EventValues now{};
    if (result != 0 || !pianoroll_copy_event(x, id, now)) return false;
    *stored = now[static_cast<size_t>(index)];
    return true;
}

// A step of its own for an edit made outside begin and end.
class Recording {
  public:
    explicit Recording(pianoroll* x) : x_(x) { pianoroll_begin_step(x_); }
    ~Recording() { pianoroll_end_step(x_); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

  private:
    pianoroll* x_;
};

// Renumbers the handles that the history still names and forgets the others.
void compact(History& h) {
    std::unordered_map<uint32_t, uint32_t> renumbered;
    std::vector<void*> notes;
    std::vector<uint8_t> dropped;
    auto remap = [&](uint32_t& handle) {
        auto [it, fresh] = renumbered.try_emplace(handle, static_cast<uint32_t>(notes.size()));
        if (fresh) {
            notes.push_back(h.note_of[handle]);
            dropped.push_back(h.dropped[handle]);
        }
        handle = it->second;
    };
    for (std::deque<EditStep>* steps : {&h.undo, &h.redo})
        for (EditStep& s : *steps)
            for (NoteChange& c : s.changes)
                remap(c.handle);
    h.handle_of.clear();
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i] && !dropped[i]) h.handle_of[notes[i]] = static_cast<uint32_t>(i);
    h.note_of = std::move(notes);
    h.dropped = std::move(dropped);
}

size_t named_changes(const History& h) {
    size_t n = 0;
    for (const std::deque<EditStep>* steps : {&h.undo, &h.redo})
        for (const EditStep& s : *steps)
            n += s.changes.size();
    return n;
}

enum class Direction { back, forward };

// Replays one step: back undoes its changes, last first; forward makes them again. The notes
// it touched become the selection.
void replay(pianoroll* x, EditStep& step, Direction dir) {
    History& h = hist(x);
    // A gesture under way would end on notes that are no longer where it found them.
    x->st->drag = {};
    std::vector<void*> touched;
    const size_t n = step.changes.size();
    for (size_t k = 0; k < n; ++k) {
        const NoteChange& c = step.changes[dir == Direction::back ? n - 1 - k : k];
        if (c.handle >= h.dropped.size() || h.dropped[c.handle]) continue;
        void* id = note_of(h, c.handle);
        const bool creates = (c.kind == NoteChange::Kind::add) == (dir == Direction::forward);
        if (c.kind == NoteChange::Kind::modify) {
            double stored = 0;
            if (id &&
                list_set(x, id, c.index, dir == Direction::back ? c.before : c.after, &stored))
                touched.push_back(id);
        } else if (creates) {
            if (id) continue; // still there
            if (void* made = list_add(x, step.images[c.image])) {
                h.note_of[c.handle] = made;
                h.handle_of[made] = c.handle;
                touched.push_back(made);
            }
        } else if (id) {
            list_remove(x, id);
        }
    }
    PianorollState& st = *x->st;
    st.selection.clear();
    EventValues v{};
    for (void* id : touched)
        if (pianoroll_copy_event(x, id, v)) st.selection.insert(id);
    pianoroll_changed_selection(x);
}

// Replays the last step of `from` and moves it to `to`.
void replay_last(pianoroll* x, std::deque<EditStep>& from, std::deque<EditStep>& to,
                 Direction dir) {
    EditStep step = std::move(from.back());
    from.pop_back();
    replay(x, step, dir);
    to.push_back(std::move(step));
}

} // namespace

void pianoroll_begin_step(pianoroll* x) {
    ++hist(x).depth;
}

void pianoroll_end_step(pianoroll* x) {
    History& h = hist(x);
    if (h.depth == 0 || --h.depth > 0) return;
    if (h.open.changes.empty()) return;
    h.undo.push_back(std::exchange(h.open, {}));
    h.redo.clear();
    while (h.undo.size() > history_steps)
        h.undo.pop_front();
    if (h.note_of.size() > handle_slack && h.note_of.size() > 2 * named_changes(h)) compact(h);
}

void* pianoroll_add_note(pianoroll* x, const EventValues& values) {
    void* id = list_add(x, values);
    if (!id) return nullptr;
    History& h = hist(x);
    EventValues stored{};
    pianoroll_copy_event(x, id, stored);
    Recording r(x);
    h.open.changes.push_back({NoteChange::Kind::add, 0, handle_for(h, id),
                              static_cast<uint32_t>(h.open.images.size()), 0, 0});
    h.open.images.push_back(stored);
    return id;
}

bool pianoroll_remove_note(pianoroll* x, void* id) {
    EventValues before{};
    if (!pianoroll_copy_event(x, id, before)) return false;
    History& h = hist(x);
    const uint32_t handle = handle_for(h, id);
    if (!list_remove(x, id)) return false;
    Recording r(x);
    h.open.changes.push_back(
        {NoteChange::Kind::remove, 0, handle, static_cast<uint32_t>(h.open.images.size()), 0, 0});
    h.open.images.push_back(before);
    return true;
}

bool pianoroll_modify_note(pianoroll* x, void* id, const EventValues& values) {
    EventValues before{};
    if (!pianoroll_copy_event(x, id, before)) return false;
    History& h = hist(x);
    Recording r(x);
    bool changed = false;
    for (int k = 0; k < 8; ++k) {
        const auto i = static_cast<size_t>(k);
        double stored = 0;
        if (values[i] == before[i] || !list_set(x, id, k, values[i], &stored) ||
            stored == before[i])
            continue;
        h.open.changes.push_back({NoteChange::Kind::modify, static_cast<uint8_t>(k),
                                  handle_for(h, id), 0, before[i], stored});
        changed = true;
    }
    return changed;
}

bool pianoroll_can_undo(const pianoroll* x) {
    return x->st->list && !x->st->history.undo.empty();
}

bool pianoroll_can_redo(const pianoroll* x) {
    return x->st->list && !x->st->history.redo.empty();
}

bool pianoroll_undo(pianoroll* x) {
    if (!pianoroll_can_undo(x)) return false;
    History& h = hist(x);
    replay_last(x, h.undo, h.redo, Direction::back);
    return true;
}

bool pianoroll_redo(pianoroll* x) {
    if (!pianoroll_can_redo(x)) return false;
    History& h = hist(x);
    replay_last(x, h.redo, h.undo, Direction::forward);
    return true;
}

void pianoroll_history_note_removed(pianoroll* x, void* id) {
    History& h = hist(x);
    auto it = h.handle_of.find(id);
    if (it == h.handle_of.end()) return;
    const uint32_t handle = it->second;
    h.handle_of.erase(it);
    h.note_of[handle] = nullptr;
    // Removed by someone else: no step of this box may bring it back or change it.
    if (!x->st->editing) h.dropped[handle] = 1;
}

void pianoroll_history_forget(pianoroll* x) {
    History& h = hist(x);
    const int depth = h.depth;
    h = History{};
    h.depth = depth;
}

} // namespace vyr::boxes
