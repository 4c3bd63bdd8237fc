// The pianoroll's editing: the selection and its report, the grid, the edit commands and
// "list". Every change to the events goes through the history's edits (one step per command).
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vyr::boxes {
namespace {

// A new note's values besides its time, pitch and track (its length is a grid step when
// there is a grid).
constexpr double new_velocity = 100, new_duration = 150, new_channel = 1;

// Each name is turned into its symbol once, so that pianoroll_getcommandenabled can tell commands
// apart by comparing pointers instead of text.
struct Words {
    vyr_symbol* cut = gensym("cut");
    vyr_symbol* copy = gensym("copy");
    vyr_symbol* paste = gensym("paste");
    vyr_symbol* clr = gensym("clr");
    vyr_symbol* clear = gensym("clear");
    vyr_symbol* selectall = gensym("selectall");
    vyr_symbol* undo = gensym("undo");
    vyr_symbol* redo = gensym("redo");
    vyr_symbol* quantize = gensym("quantize");
    vyr_symbol* duplicate = gensym("duplicate");
    vyr_symbol* zoomfit = gensym("zoomfit");
    vyr_symbol* solo = gensym("solo");
};
// The table is built on the first call, not at load time, and then shared by all pianorolls.
const Words& words() {
    static const Words w;
    return w;
}

PianorollState& state(pianoroll* x) {
    return *x->st;
}

// The first position in time order whose event starts at or after t (the list is sorted).
long lower_bound_time(pianoroll* x, double t) {
    PianorollState& st = state(x);
    long lo = 0, hi = st.calls.getsize(st.list);
    EventValues v{};
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        // An event that cannot be read counts as not before t, so the search goes on to its left
        // instead of skipping past it.
        if (pianoroll_copy_event(x, pianoroll_id_at(x, mid), v) && v[EV_TIME] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Keeps the values, not the ids, so a paste still works once the copied notes are gone. An empty
// selection returns false and leaves the clipboard as it was.
bool copy_selection(pianoroll* x) {
    auto selected = pianoroll_selected(x);
    if (selected.empty()) return false;
    PianorollState& st = state(x);
    st.clipboard.clear();
    for (auto& [id, v] : selected)
        st.clipboard.push_back(v);
    return true;
}

// Removes the selected notes as one undo step. Returns false, with nothing changed, when there is
// no list or no selection.
bool remove_selection(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.selection.empty()) return false;
    // The ids are copied out first because each removal makes the list notify this box, and that
    // handler erases the id from the selection. With selection and report already emptied, the
    // handler also finds nothing to report again.
    const std::vector<void*> doomed(st.selection.begin(), st.selection.end());
    st.selection.clear();
    st.reported = nullptr;
    pianoroll_begin_step(x);
    for (void* id : doomed)
        pianoroll_remove_note(x, id);
    pianoroll_end_step(x);
    jbox_redraw(&x->b);
    return true;
}

// Adds the notes, shifted by `shift` ms, as one step; they become the selection.
void add_notes(pianoroll* x, const std::vector<EventValues>& notes, double shift) {
    PianorollState& st = state(x);
    std::vector<void*> added;
    pianoroll_begin_step(x);
    // Each note is taken by value: the caller's notes may be the clipboard itself, which must stay
    // unshifted for the next paste.
    for (EventValues v : notes) {
        // The limit applies note by note, so with a negative shift the notes that would pass time
        // 0 all land on it and lose their spacing.
        v[EV_TIME] = std::max(0.0, v[EV_TIME] + shift);
        if (void* id = pianoroll_add_note(x, v)) added.push_back(id);
    }
    pianoroll_end_step(x);
    // If the list took none of the notes, the old selection stays, and the empty step leaves no
    // trace in the history.
    if (added.empty()) return;
    st.selection.clear();
    st.selection.insert(added.begin(), added.end());
    pianoroll_changed_selection(x);
}

void pianoroll_copy(pianoroll* x) {
    copy_selection(x);
}

// Nothing is removed unless it was copied first.
void pianoroll_cut(pianoroll* x) {
    if (copy_selection(x)) remove_selection(x);
}

void pianoroll_clear(pianoroll* x) {
    remove_selection(x);
}

void pianoroll_paste(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.clipboard.empty()) return;
    // The clipboard was filled in time order, so its front is the earliest note; that one lands on
    // the last click and the others keep their distance to it. A click at 1000.7 with a first note
    // at 250 shifts everything by 750.
    add_notes(x, st.clipboard, std::trunc(st.click_time) - st.clipboard.front()[EV_TIME]);
}

// A copy of the selection right after it: shifted by the selection's length, rounded up to
// the grid.
void pianoroll_duplicate(pianoroll* x) {
    auto selected = pianoroll_selected(x);
    if (selected.empty()) return;
    double start = selected.front().second[EV_TIME], end = start;
    std::vector<EventValues> notes;
    notes.reserve(selected.size());
    for (auto& [id, v] : selected) {
        // The latest end need not belong to the last note, since an earlier one may sound longer.
        // A negative duration counts as 0.
        end = std::max(end, v[EV_TIME] + std::max(0.0, v[EV_DUR]));
        notes.push_back(v);
    }
    // At least 1 ms, so that notes without length do not land on themselves. With a grid of 125, a
    // selection from 0 to 300 gives 300 / 125 = 2.4, rounded up to 3 steps, a shift of 375.
    double shift = std::max(1.0, end - start);
    if (x->grid > 0) shift = std::ceil(shift / x->grid) * x->grid;
    add_notes(x, notes, std::trunc(shift));
}

void pianoroll_selectall(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list) return;
    st.selection.clear();
    const long n = st.calls.getsize(st.list);
    EventValues v{};
    for (long i = 0; i < n; ++i) {
        void* id = pianoroll_id_at(x, i);
        // Notes on tracks that cannot be edited stay out, or the next command would change them
        // too.
        if (pianoroll_copy_event(x, id, v) && pianoroll_track_editable(x, v[EV_TRACK]))
            st.selection.insert(id);
    }
    pianoroll_changed_selection(x);
}

// Moves the selected notes' starts toward the nearest grid line by `strength` percent.
void pianoroll_quantize(pianoroll* x) {
    if (x->grid <= 0) return;
    auto selected = pianoroll_selected(x);
    const double share = std::clamp(x->strength, 0.0, 100.0) / 100.0;
    pianoroll_begin_step(x);
    for (auto& [id, v] : selected) {
        // Modifiers are passed as 0, so a held alt key does not turn the grid off here.
        const double target = pianoroll_snap(x, v[EV_TIME], 0);
        EventValues moved = v;
        // With a grid of 125 and a strength of 50, a note at 100 has its target at 125 and goes
        // half the way, to 112.5, stored as 113.
        moved[EV_TIME] = std::max(0.0, std::round(v[EV_TIME] + (target - v[EV_TIME]) * share));
        pianoroll_modify_note(x, id, moved);
    }
    pianoroll_end_step(x);
    pianoroll_changed_selection(x);
}

// The message handler drops the result, which is false when there is nothing to undo.
void pianoroll_undo_command(pianoroll* x) {
    pianoroll_undo(x);
}

void pianoroll_redo_command(pianoroll* x) {
    pianoroll_redo(x);
}

void pianoroll_zoomfit_command(pianoroll* x) {
    pianoroll_zoomfit(x);
}

// Solos the track of the selected note for editing, or ends the solo.
void pianoroll_solo(pianoroll* x) {
    vyr_long track = 0;
    EventValues v{};
    // Track 0 means no solo. It stays 0 when a solo is on already, which ends it, and when no note
    // is selected, because a null id cannot be read.
    if (x->solo_track == 0 && pianoroll_copy_event(x, pianoroll_primary(x), v))
        track = static_cast<vyr_long>(v[EV_TRACK]);
    object_attr_setlong(x, gensym("solo_track"), track);
}

// Answers 1 when the command would have something to work on, else 0. Without a list even paste is
// off, and an unknown command gets 0.
long pianoroll_getcommandenabled(pianoroll* x, vyr_symbol* cmd, long*, void*) {
    PianorollState& st = state(x);
    const Words& w = words();
    if (!st.list) return 0;
    const bool selected = !st.selection.empty();
    if (cmd == w.cut || cmd == w.copy || cmd == w.clr || cmd == w.clear || cmd == w.duplicate)
        return selected ? 1 : 0;
    if (cmd == w.paste) return st.clipboard.empty() ? 0 : 1;
    if (cmd == w.selectall || cmd == w.zoomfit) return st.calls.getsize(st.list) > 0 ? 1 : 0;
    if (cmd == w.undo) return pianoroll_can_undo(x) ? 1 : 0;
    if (cmd == w.redo) return pianoroll_can_redo(x) ? 1 : 0;
    if (cmd == w.quantize) return selected && x->grid > 0 ? 1 : 0;
    if (cmd == w.solo) return selected || x->solo_track ? 1 : 0;
    return 0;
}

// "list": the eight values for the reported note; an atom that is not a number keeps that
// value.
void pianoroll_list(pianoroll* x, vyr_symbol*, long argc, vyr_atom* argv) {
    PianorollState& st = state(x);
    void* id = st.reported;
    EventValues v{};
    // The reported note must still be selected and readable; otherwise the incoming values have no
    // note to go to and are ignored.
    if (!id || !st.selection.count(id) || !pianoroll_copy_event(x, id, v)) return;
    // Atoms past the eighth are ignored, and a shorter list changes only the values it reaches.
    for (long k = 0; k < std::min(argc, 8L); ++k)
        if (argv[k].a_type == VYR_A_LONG || argv[k].a_type == VYR_A_FLOAT) {
            const double value = atom_getfloat(&argv[k]);
            if (std::isfinite(value)) v[static_cast<size_t>(k)] = value;
        }
    // Called outside any begin and end, so the whole list becomes one undo step, and values equal
    // to the present ones are not recorded.
    pianoroll_modify_note(x, id, v);
    pianoroll_changed_selection(x);
}

} // namespace

// Rounds to the nearest grid line: with a grid of 125, 190 is 1.52 steps and becomes 250. Without
// a grid, or with alt held, t comes back unchanged.
double pianoroll_snap(const pianoroll* x, double t, long modifiers) {
    if (x->grid <= 0 || (modifiers & mod_alt)) return t;
    return std::round(t / x->grid) * x->grid;
}

// Takes the line at or before t instead, so 190 becomes 125.
double pianoroll_snap_down(const pianoroll* x, double t, long modifiers) {
    if (x->grid <= 0 || (modifiers & mod_alt)) return t;
    return std::floor(t / x->grid) * x->grid;
}

// To be called after the selection or the values of its notes changed; the report reads the values
// afresh from the list.
void pianoroll_changed_selection(pianoroll* x) {
    jbox_redraw(&x->b);
    pianoroll_report_selection(x);
}

// Neither redraws nor reports, so the caller follows it with pianoroll_changed_selection. A null
// id just empties the selection.
void pianoroll_select_only(pianoroll* x, void* id) {
    PianorollState& st = state(x);
    st.selection.clear();
    if (id) st.selection.insert(id);
}

void pianoroll_clear_selection(pianoroll* x) {
    PianorollState& st = state(x);
    if (st.selection.empty()) return;
    st.selection.clear();
    st.reported = nullptr;
    jbox_redraw(&x->b);
}

// Returns the selected notes with their values, by time and then pitch. Paste, duplicate and move
// rely on the first entry being the earliest. Ids the list can no longer read are left out.
std::vector<std::pair<void*, EventValues>> pianoroll_selected(pianoroll* x) {
    PianorollState& st = state(x);
    std::vector<std::pair<void*, EventValues>> out;
    out.reserve(st.selection.size());
    EventValues v{};
    for (void* id : st.selection)
        if (pianoroll_copy_event(x, id, v)) out.emplace_back(id, v);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second[EV_TIME] != b.second[EV_TIME]) return a.second[EV_TIME] < b.second[EV_TIME];
        return a.second[EV_PITCH] < b.second[EV_PITCH];
    });
    return out;
}

void pianoroll_move_selection(pianoroll* x, double dt, double dp) {
    auto selected = pianoroll_selected(x);
    if (selected.empty() || (dt == 0 && dp == 0)) return;
    // The selection moves as a whole: no note goes below time 0 or out of the pitches.
    double low = pianoroll_pitches, high = -1;
    for (auto& [id, v] : selected) {
        low = std::min(low, v[EV_PITCH]);
        high = std::max(high, v[EV_PITCH]);
    }
    // The earliest note limits the whole move: if it starts at 30, a dt of -50 becomes -30.
    dt = std::max(dt, -selected.front().second[EV_TIME]);
    // The lowest and highest pitches limit dp the same way: with the lowest at 2, a dp of -5
    // becomes -2, and the intervals survive.
    dp = std::clamp(dp, -low, pianoroll_pitches - 1 - high);
    pianoroll_begin_step(x);
    for (auto& [id, v] : selected) {
        EventValues moved = v;
        moved[EV_TIME] += dt;
        moved[EV_PITCH] += dp;
        pianoroll_modify_note(x, id, moved);
    }
    pianoroll_end_step(x);
    pianoroll_changed_selection(x);
}

// Picks the one note that stands for the selection: the earliest. A single selected id is returned
// as it is, without being read.
void* pianoroll_primary(pianoroll* x) {
    PianorollState& st = state(x);
    if (!st.list || st.selection.empty()) return nullptr;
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
    // The selection's own order does not settle a tie, so the list is walked from the first event
    // at that time until a selected one turns up.
    for (long i = lower_bound_time(x, first); i < n; ++i) {
        void* id = pianoroll_id_at(x, i);
        if (st.selection.count(id)) return id;
    }
    return nullptr;
}

void pianoroll_report_selection(pianoroll* x) {
    PianorollState& st = state(x);
    void* id = pianoroll_primary(x);
    // Stored even when null, so that a "list" arriving later cannot edit a note that is no longer
    // the one reported.
    st.reported = id;
    EventValues v{};
    if (!id || !pianoroll_copy_event(x, id, v)) return;
    vyr_atom at[8];
    for (int k = 0; k < 8; ++k)
        atom_setfloat(&at[k], v[static_cast<size_t>(k)]);
    object_notify(x, common_symbols_gettable()->s_pianoroll_selection, at);
}

// Takes notes on tracks that can no longer be edited out of the selection. Ids that cannot be read
// are kept.
void pianoroll_drop_hidden(pianoroll* x) {
    PianorollState& st = state(x);
    EventValues v{};
    bool dropped = false;
    for (auto it = st.selection.begin(); it != st.selection.end();) {
        if (pianoroll_copy_event(x, *it, v) && !pianoroll_track_editable(x, v[EV_TRACK])) {
            it = st.selection.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    // A drag under way was working on the selection as it stood before, so it ends.
    if (st.drag.gesture != Gesture::none && dropped) st.drag = {};
    if (dropped && !st.selection.count(st.reported)) pianoroll_report_selection(x);
}

// A new note at the last place clicked: at the grid line before it, a grid step long.
void pianoroll_add_at_click(pianoroll* x, long modifiers) {
    PianorollState& st = state(x);
    // The same test as in pianoroll_snap_down, so that start and length either both follow the
    // grid or both ignore it.
    const bool snapping = x->grid > 0 && !(modifiers & mod_alt);
    // With a grid of 125, a click at 300 gives a note at 250 that is 125 long; with alt held it
    // starts at 300 and gets the default length.
    const EventValues v = {
        std::trunc(std::max(0.0, pianoroll_snap_down(x, st.click_time, modifiers))),
        st.click_pitch,
        new_velocity,
        snapping ? std::max(1.0, std::trunc(x->grid)) : new_duration,
        new_channel,
        static_cast<double>(x->new_event_track + 1),
        0,
        0};
    if (void* id = pianoroll_add_note(x, v)) {
        pianoroll_select_only(x, id);
        pianoroll_changed_selection(x);
    }
}

// Each command added here, apart from "list", also has its test in pianoroll_getcommandenabled; a
// new one needs both, or it is answered as disabled.
void pianoroll_add_edit_methods(vyr_class* c) {
    class_addmethod(c, as_method(pianoroll_list), "list", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(pianoroll_cut), "cut", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_copy), "copy", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_paste), "paste", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_clear), "clear", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_selectall), "selectall", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_duplicate), "duplicate", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_quantize), "quantize", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_undo_command), "undo", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_redo_command), "redo", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_zoomfit_command), "zoomfit", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_solo), "solo", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(pianoroll_getcommandenabled), "getcommandenabled", VYR_A_CANT, 0);
}

} // namespace vyr::boxes
