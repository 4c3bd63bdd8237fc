// The pianoroll's editing: the selection and its report, the mouse, the edit commands and
// "list". Every change to the events goes through the list's own messages.
#include "boxes/box_look.h"
#include "boxes/pianoroll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vyr::boxes {
namespace {

// Turns mouse events and commands into changes of the shared event list, and keeps the selection
// as a set of event ids. A mouse down picks a note and records the clicked place, which a double
// click or a paste uses later. Dragging only updates st.drag; the mouse up writes the result to
// the list. st.editing is raised around the calls that change the list, marking them as the box's
// own. An id may no longer resolve, so the result of pianoroll_copy_event is checked before its
// values are used. changed_selection redraws and reports, which also sets st.reported, the note
// that "list" edits.
constexpr long shift_key = 2;
// A click this close to a note (in pixels) still hits it.
constexpr double hit_slop = 2;
// A new note's values besides its time, pitch and track.
constexpr double new_velocity = 100, new_duration = 150, new_channel = 1;

struct Words {
    vyr_symbol* cut = gensym("cut");
    vyr_symbol* copy = gensym("copy");
    vyr_symbol* paste = gensym("paste");
    vyr_symbol* clr = gensym("clr");
    vyr_symbol* clear = gensym("clear");
    vyr_symbol* selectall = gensym("selectall");
};
const Words& words() {
    // Made on the first call, so gensym does not run during static initialisation. Later
    // comparisons are then by pointer.
    static const Words w;
    return w;
}

PianorollState& state(pianoroll* x) {
    return *x->st;
}

// The first position in time order whose event starts at or after t (the list is sorted).
long lower_bound_time(pianoroll* x, double t) {
    PianorollState& st = state(x);
    // Binary search in which everything before lo starts before t. With starts 0, 500, 500, 900
    // and t = 500 it returns 1; when every event is earlier it returns the size.
    long lo = 0, hi = st.calls.getsize(st.list);
    EventValues v{};
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        void* id =
            st.calls.getid(st.list, st.calls.getindex(st.list, static_cast<unsigned long>(mid)));
        // An event that cannot be read counts as not earlier, so the range still shrinks and the
        // loop ends.
        if (pianoroll_copy_event(x, id, v) && v[EV_TIME] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void* id_at(pianoroll* x, long position) {
    PianorollState& st = state(x);
    // The list gives records by position while the selection holds ids, so the record has to be
    // translated.
    void* record = st.calls.getindex(st.list, static_cast<unsigned long>(position));
    return record ? st.calls.getid(st.list, record) : nullptr;
}

void select_only(pianoroll* x, void* id) {
    PianorollState& st = state(x);
    st.selection.clear();
    if (id) st.selection.insert(id);
}

void changed_selection(pianoroll* x) {
    jbox_redraw(&x->b);
    pianoroll_report_selection(x);
}

// The visible note under a point: of the notes sounding there, the one that started last.
void* note_at(pianoroll* x, vyr_pt pt) {
    PianorollState& st = state(x);
    if (!st.list) return nullptr;
    const double t = pianoroll_time_at(x, pt.x);
    const double slop = hit_slop * pianoroll_ms_per_pixel(x);
    const double start = t - slop, end = t + slop;
    // Rows count down from the top edge: with top_pitch 96 and 8 pixels per semitone, y = 20 gives
    // 93.5, so row 93. The row is not clamped, so a point beyond the pitches hits nothing.
    const double pitch = std::floor(st.top_pitch - pt.y / pianoroll_pixels_per_pitch(x));
    if (pitch < 0 || pitch >= pianoroll_pitches) return nullptr;
    // The region list is shared with painting, so leftovers must go before it is filled.
    linklist_clear(st.region);
    st.calls.findregion(st.list, st.region, &start, &end, &pitch, &pitch);
    void* best = nullptr;
    double best_start = 0;
    EventValues v{};
    const long n = linklist_getsize(st.region);
    for (long i = 0; i < n; ++i) {
        void* id = linklist_getindex(st.region, i);
        if (!pianoroll_copy_event(x, id, v) || !pianoroll_track_visible(x, v[EV_TRACK])) continue;
        // Notes shorter than the slop still need the pointer on their drawn width (2 pixels).
        const double drawn_end = v[EV_TIME] + std::max(v[EV_DUR], 2 * pianoroll_ms_per_pixel(x));
        // At 10 ms per pixel the slop is 20 ms: a note at 1000 lasting 5 ms is drawn to 1020 and
        // can be hit up to 1040. A negative duration skips this test.
        if (v[EV_DUR] >= 0 && t > drawn_end + slop) continue;
        // With >=, the later entry wins when two notes start together.
        if (!best || v[EV_TIME] >= best_start) {
            best = id;
            best_start = v[EV_TIME];
        }
    }
    linklist_clear(st.region);
    return best;
}

void send_position(pianoroll* x, vyr_pt pt) {
    vyr_atom at[2];
    // A place left of the start is reported as time 0.
    atom_setfloat(&at[0], std::max(0.0, pianoroll_time_at(x, pt.x)));
    atom_setfloat(&at[1], pianoroll_pitch_at(x, pt.y));
    object_notify(x, common_symbols_gettable()->s_pianoroll_position, at);
}

// Adds a note through the list; the sequencer that owns the list adopts the pending clone and
// leaves its own event in the slot. Returns the new event, or null.
void* add_note(pianoroll* x, const EventValues& values) {
    PianorollState& st = state(x);
    if (!st.list) return nullptr;
    void* slot = nullptr;
    ++st.editing;
    const long result = st.calls.cloneevent(st.list, values.data(), &slot, 1);
    --st.editing;
    if (result != 0) return nullptr;
    EventValues check{};
    // A zero result is not enough: the slot must resolve to a readable event before its id is
    // handed out.
    if (!pianoroll_copy_event(x, slot, check)) {
        object_error(x, "no sequencer took the new note");
        return nullptr;
    }
    return slot;
}

void create_at_click(pianoroll* x) {
    PianorollState& st = state(x);
    // The time is cut to whole milliseconds, so a click at 812.7 makes a note at 812.
    const EventValues v = {std::trunc(std::max(0.0, st.click_time)),
                           st.click_pitch,
                           new_velocity,
                           new_duration,
                           new_channel,
                           static_cast<double>(x->new_event_track + 1),
                           0,
                           0};
    if (void* id = add_note(x, v)) {
        select_only(x, id);
        changed_selection(x);
    }
}

void commit_drag(pianoroll* x) {
    PianorollState& st = state(x);
    // The drag is emptied before the list is touched, so code that runs during the edits finds
    // none in progress, and the early returns below end it as well.
    Drag d = std::exchange(st.drag, Drag{});
    if (!d.id || !st.list) return;
    // The exact comparison works because mousedown copies the original values into the drag. A
    // click without movement therefore writes nothing.
    const bool moved_time = d.time != d.original[EV_TIME];
    const bool moved_pitch = d.pitch != d.original[EV_PITCH];
    if (!moved_time && !moved_pitch) return;
    ++st.editing;
    if (moved_time) st.calls.modifyeventvalue(st.list, d.id, EV_TIME, d.time);
    if (moved_pitch) st.calls.modifyeventvalue(st.list, d.id, EV_PITCH, d.pitch);
    --st.editing;
    changed_selection(x);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void pianoroll_mousedown(pianoroll* x, vyr_object*, vyr_pt pt, long modifiers) {
    PianorollState& st = state(x);
    // Drops a drag that no mouse up has ended.
    st.drag = {};
    void* id = note_at(x, pt);
    // The place is recorded before the branches, because paste uses it even when the click was on
    // a note.
    st.click_on_empty = !id;
    st.click_time = std::max(0.0, pianoroll_time_at(x, pt.x));
    st.click_pitch = pianoroll_pitch_at(x, pt.y);
    if (!id) {
        if (!(modifiers & shift_key) && !st.selection.empty()) {
            st.selection.clear();
            // No selection report is sent on this path, so the reported note is reset by hand;
            // otherwise it would name a note no longer selected.
            st.reported = nullptr;
            jbox_redraw(&x->b);
        }
        return;
    }
    if (modifiers & shift_key) {
        // erase returns how many ids it removed, so this toggles the note. A Shift click starts no
        // drag.
        if (!st.selection.erase(id)) st.selection.insert(id);
        changed_selection(x);
        return;
    }
    // Pressing the only selected note again sends no new report. In a larger selection the click
    // narrows it to this note, so a drag moves just one.
    if (st.selection.size() != 1 || !st.selection.count(id)) {
        select_only(x, id);
        changed_selection(x);
    }
    if (!pianoroll_copy_event(x, id, st.drag.original)) return;
    // Set only once the original values are read, since a non-null id is what makes mousedrag and
    // commit_drag act.
    st.drag.id = id;
    st.drag.grab_time = pianoroll_time_at(x, pt.x);
    st.drag.grab_pitch = pianoroll_pitch_at(x, pt.y);
    st.drag.time = st.drag.original[EV_TIME];
    st.drag.pitch = st.drag.original[EV_PITCH];
}

void pianoroll_mousedrag(pianoroll* x, vyr_object*, vyr_pt pt, long) {
    PianorollState& st = state(x);
    send_position(x, pt);
    if (!st.drag.id) return;
    // Movement is measured from the grabbed point, so the note does not jump to the pointer: a
    // note at 1000 grabbed at 1040 and dragged to 1100.4 goes to 1060.
    const double dt = std::round(pianoroll_time_at(x, pt.x) - st.drag.grab_time);
    const double dp = pianoroll_pitch_at(x, pt.y) - st.drag.grab_pitch;
    st.drag.time = std::max(0.0, st.drag.original[EV_TIME] + dt);
    st.drag.pitch = std::clamp(st.drag.original[EV_PITCH] + dp, 0.0, pianoroll_pitches - 1);
    jbox_redraw(&x->b);
}

void pianoroll_mouseup(pianoroll* x, vyr_object*, vyr_pt, long) {
    commit_drag(x);
}

void pianoroll_mousemove(pianoroll* x, vyr_object*, vyr_pt pt, long) {
    send_position(x, pt);
}

// A double click on an empty place adds a note there.
void pianoroll_dblclick(pianoroll* x) {
    PianorollState& st = state(x);
    // The place comes from the mouse down before it. Clearing the flag afterwards means that one
    // click on an empty place adds at most one note.
    if (st.click_on_empty) create_at_click(x);
    st.click_on_empty = false;
}

long pianoroll_mousewheel(pianoroll* x, vyr_object*, vyr_pt, long, double dx, double dy) {
    if (x->lockscroll) return 0;
    PianorollState& st = state(x);
    // One wheel step scrolls 40 pixels sideways or three semitones.
    st.left_time -= dx * 40 * pianoroll_ms_per_pixel(x);
    // A positive dy raises the top edge and shows higher pitches. left_time and top_pitch are
    // changed first because the extents are computed from them.
    st.top_pitch += dy * 3;
    pianoroll_update_extents(x, false);
    jbox_redraw(&x->b);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Commands

std::vector<std::pair<void*, EventValues>> selected_in_time_order(pianoroll* x) {
    PianorollState& st = state(x);
    std::vector<std::pair<void*, EventValues>> out;
    out.reserve(st.selection.size());
    EventValues v{};
    for (void* id : st.selection)
        if (pianoroll_copy_event(x, id, v)) out.emplace_back(id, v);
    // The set has no order of its own. Paste relies on the earliest note being first; pitch
    // settles notes that start together.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second[EV_TIME] != b.second[EV_TIME]) return a.second[EV_TIME] < b.second[EV_TIME];
        return a.second[EV_PITCH] < b.second[EV_PITCH];
    });
    return out;
}

bool copy_selection(pianoroll* x) {
    auto selected = selected_in_time_order(x);
    // With nothing readable selected, the earlier clipboard stays as it was.
    if (selected.empty()) return false;
    PianorollState& st = state(x);
    st.clipboard.clear();
    for (auto& [id, v] : selected)
        st.clipboard.push_back(v);
    return true;
}

bool remove_selection(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.selection.empty()) return false;
    // The loop works on a copy and the selection is emptied first, so nothing that happens during
    // the removals can disturb the iteration.
    const std::vector<void*> doomed(st.selection.begin(), st.selection.end());
    st.selection.clear();
    st.reported = nullptr;
    ++st.editing;
    for (void* id : doomed)
        st.calls.removeevent(st.list, id);
    --st.editing;
    jbox_redraw(&x->b);
    return true;
}

void pianoroll_copy(pianoroll* x) {
    copy_selection(x);
}

void pianoroll_cut(pianoroll* x) {
    // Notes are removed only when something reached the clipboard.
    if (copy_selection(x)) remove_selection(x);
}

void pianoroll_clear(pianoroll* x) {
    remove_selection(x);
}

void pianoroll_paste(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.clipboard.empty()) return;
    // The clipboard is in time order, so its front is the earliest note. Notes at 500 and 750
    // pasted after a click at 2000.6 get a shift of 1500 and land at 2000 and 2250.
    const double shift = std::trunc(st.click_time) - st.clipboard.front()[EV_TIME];
    std::vector<void*> added;
    // v is a copy, so the clipboard keeps its times and can be pasted again elsewhere.
    for (EventValues v : st.clipboard) {
        v[EV_TIME] = std::max(0.0, v[EV_TIME] + shift);
        if (void* id = add_note(x, v)) added.push_back(id);
    }
    // When no note was taken, the old selection stays.
    if (added.empty()) return;
    st.selection.clear();
    st.selection.insert(added.begin(), added.end());
    changed_selection(x);
}

void pianoroll_selectall(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list) return;
    st.selection.clear();
    const long n = st.calls.getsize(st.list);
    EventValues v{};
    for (long i = 0; i < n; ++i) {
        void* id = id_at(x, i);
        // Notes on hidden tracks stay out, so the commands do not act on notes that are not shown.
        if (pianoroll_copy_event(x, id, v) && pianoroll_track_visible(x, v[EV_TRACK]))
            st.selection.insert(id);
    }
    changed_selection(x);
}

long pianoroll_getcommandenabled(pianoroll* x, vyr_symbol* cmd, long*, void*) {
    PianorollState& st = state(x);
    const Words& w = words();
    // Without a list even paste is off, although the clipboard may hold notes.
    if (!st.list) return 0;
    if (cmd == w.cut || cmd == w.copy || cmd == w.clr || cmd == w.clear)
        return st.selection.empty() ? 0 : 1;
    if (cmd == w.paste) return st.clipboard.empty() ? 0 : 1;
    if (cmd == w.selectall) return st.calls.getsize(st.list) > 0 ? 1 : 0;
    return 0;
}

// "list": the eight values for the reported note; an atom that is not a number keeps that
// value.
void pianoroll_list(pianoroll* x, vyr_symbol*, long argc, vyr_atom* argv) {
    PianorollState& st = state(x);
    void* id = st.reported;
    EventValues v{};
    // The edit is ignored unless the reported note is still selected and readable, so late values
    // cannot reach another note.
    if (!id || !st.selection.count(id) || !pianoroll_copy_event(x, id, v)) return;
    // Missing atoms keep their values too: 1200, a symbol, 64 sets the time and velocity and
    // leaves the pitch and the last five values alone.
    for (long k = 0; k < std::min(argc, 8L); ++k)
        if (argv[k].a_type == VYR_A_LONG || argv[k].a_type == VYR_A_FLOAT) {
            const double value = atom_getfloat(&argv[k]);
            if (std::isfinite(value)) v[static_cast<size_t>(k)] = value;
        }
    ++st.editing;
    st.calls.modifyevent(st.list, id, v.data());
    --st.editing;
    changed_selection(x);
}

} // namespace

void* pianoroll_primary(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.selection.empty()) return nullptr;
    // A single id is returned without being read, so the caller has to check that it still
    // resolves.
    if (st.selection.size() == 1) return *st.selection.begin();
    double first = 0;
    bool any = false;
    EventValues v{};
    for (void* id : st.selection)
        if (pianoroll_copy_event(x, id, v) && (!any || v[EV_TIME] < first)) {
            first = v[EV_TIME];
            any = true;
        }
    if (!any) return nullptr;
    // Of notes that start together, the one the list has first.
    const long n = st.calls.getsize(st.list);
    // The set cannot tell which of several notes with the same start comes first, so the list is
    // walked from the first event at that time until a selected one turns up.
    for (long i = lower_bound_time(x, first); i < n; ++i) {
        void* id = id_at(x, i);
        if (st.selection.count(id)) return id;
    }
    return nullptr;
}

void pianoroll_report_selection(pianoroll* x) {
    PianorollState& st = state(x);
    void* id = pianoroll_primary(x);
    // Set even when null, so that "list" does nothing once the selection is empty. In that case no
    // report goes out.
    st.reported = id;
    EventValues v{};
    if (!id || !pianoroll_copy_event(x, id, v)) return;
    vyr_atom at[8];
    for (int k = 0; k < 8; ++k)
        atom_setfloat(&at[k], v[static_cast<size_t>(k)]);
    // The atoms live on this stack frame, so a listener has to read them during the call.
    object_notify(x, common_symbols_gettable()->s_pianoroll_selection, at);
}

void pianoroll_drop_hidden(pianoroll* x) {
    PianorollState& st = state(x);
    EventValues v{};
    bool dropped = false;
    for (auto it = st.selection.begin(); it != st.selection.end();) {
        if (pianoroll_copy_event(x, *it, v) && !pianoroll_track_visible(x, v[EV_TRACK])) {
            // erase invalidates the current iterator and returns the next one, so the loop must
            // not advance again.
            it = st.selection.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    // A drag ends without being written when its note is no longer selected.
    if (st.drag.id && !st.selection.count(st.drag.id)) st.drag = {};
    // If the reported note is still selected, losing others cannot change which comes first, so no
    // new report is needed.
    if (dropped && !st.selection.count(st.reported)) pianoroll_report_selection(x);
}

void pianoroll_add_edit_methods(vyr_class* c) {
    class_addmethod(c, as_method(pianoroll_list), "list", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(pianoroll_cut), "cut", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_copy), "copy", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_paste), "paste", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_clear), "clear", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_selectall), "selectall", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_getcommandenabled), "getcommandenabled", VYR_A_CANT, 0);
    // The mouse methods are called through the function types in call_mouse_handler, so their
    // parameters must stay as those types have them. dblclick takes no point and uses the one from
    // the last mouse down.
    class_addmethod(c, as_method(pianoroll_mousedown), "mousedown", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousedrag), "mousedrag", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mouseup), "mouseup", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousemove), "mousemove", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousewheel), "mousewheel", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_dblclick), "dblclick", VYR_A_CANT, 0);
}

} // namespace vyr::boxes
