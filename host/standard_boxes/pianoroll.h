// The host's "pianoroll" box: shows the events of the scrivleteventlist named by its `name`
// attribute on a time by pitch grid and edits them, only through the list's own messages.
//
// Layout, top to bottom: a ruler of seconds (ruler_height), the roll, and the velocity lane
// (lane_height) where each note in view stands as a bar as tall as its velocity.
//
// Geometry. Time runs left to right at zoom_x / 10 pixels per millisecond; pitch bottom to top
// at 8 * zoom_y pixels per semitone, pitches 0 to 127. The float pairs tell other objects
// (the editor window's scroll bars) what is shown, each as (start, length):
//   data_domain    (0, length of the sequence in ms, at least what is visible)
//   visible_domain (time at the left edge, visible length in ms)
//   data_range     (0, 128): every pitch
//   visible_range  (pitch at the bottom edge of the roll, visible number of semitones)
// offset_x and offset_y are how far the view is scrolled, in percent of the data: offset_x 0
// shows the start, offset_y 0 shows the highest pitches. Whenever the extents change the pairs
// are set again in the order visible_domain, data_range, visible_range, data_domain, so that a
// listener that follows "data_domain" sees all four current. Ctrl+wheel zooms time around the
// pointer, Ctrl+Shift+wheel pitch; "zoomfit" (and the first "refresh" that finds notes) shows
// the whole sequence with a margin.
//
// Selection. A click selects a note (Shift adds or removes it), a drag on an empty place
// selects the notes the band touches (Shift adds), "selectall" every note of the visible
// tracks, Escape none. Whenever the selection or the selected note's values change, the box
// sends "pianoroll_selection" with the eight values of the selected note that comes first in
// time. "list" with eight values sets that note's values; empty atoms keep a value. As the
// pointer moves it sends "pianoroll_position" with the time and the pitch under it.
//
// Editing. Dragging a note moves the selection in time and pitch, dragging a note's edge
// resizes it, dragging a bar of the velocity lane sets velocities; each when the mouse is
// released. Moves, resizes and new notes snap to the `grid` (ms, 0 for none; Alt bypasses it).
// A double click on an empty place adds a note there on track new_event_track + 1 through
// "cloneevent" with the pending flag, so that the sequencer that owns the list adopts it.
// "cut", "copy", "paste", "clear", "selectall", "duplicate", "quantize" (toward the grid by
// `strength` percent), "undo" and "redo" act on the selection and the history;
// "getcommandenabled" answers for them. Pasted notes keep their pitches and spacing and start
// at the last place clicked. The keys (the "key" method): arrows move the selection by a grid
// step or a semitone, Shift+Up/Down by an octave; Delete and BackSpace clear; Escape clears the
// selection; Ctrl+Z, Ctrl+Shift+Z, Ctrl+Q and Ctrl+D as their commands.
//
// Other tracks. With `solo_track` set (1 to 32), the notes of the other visible tracks are
// drawn dimmed as ghost notes and cannot be selected or edited; "solo" sets it to the track of
// the selected note, or back to 0.
//
// History. Every user action is one step of the undo history (up to history_steps of them),
// kept as the values it changed; undo and redo replay them through the list's own messages, so
// that the sequencer that owns the list follows. Notes are named in the history by handles, so
// that a note that undo creates again takes the place of the one removed; a note removed by
// someone else drops out of the history.
//
// Keeping up. Changes announced by the list only mark what needs doing; the extents and the
// selection report are brought up to date once, in low-priority deferred work, and a paint
// visits the notes in view once, for the roll and the lane (zoomed far out, what it draws is
// bounded by its pixels: pianoroll_marks.h).
// Main thread only.
#pragma once

#include "runtime.h"

#include <vyr/event_list_protocol.h>

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vyr::boxes {

inline constexpr int pianoroll_tracks = 32;
inline constexpr double pianoroll_pitches = 128;
// Heights of the ruler above the roll and of the velocity lane below it, in pixels.
inline constexpr double ruler_height = 16;
inline constexpr double lane_height = 40;
// Steps the undo history keeps; older ones are forgotten.
inline constexpr size_t history_steps = 1000;
// Key bits of pointer and key events, as the host sends them.
inline constexpr long mod_command = 1, mod_shift = 2, mod_alt = 8;

using EventValues = std::array<double, EV_COUNT>;

// A note of a region: its values, its event_id when known, and the list's record of it when
// read in place.
struct RegionNote {
    void* id;
    const list_event* record;
    EventValues v;
};

// The internal messages of scrivleteventlist that the box calls.
struct ListCalls {
    event_list_cloneevent_fn cloneevent = nullptr;
    event_list_removeevent_fn removeevent = nullptr;
    event_list_modifyevent_fn modifyevent = nullptr;
    event_list_modifyeventvalue_fn modifyeventvalue = nullptr;
    event_list_getcopy_fn getcopy = nullptr;
    event_list_getsize_fn getsize = nullptr;
    event_list_getindex_fn getindex = nullptr;
    event_list_getid_fn getid = nullptr;
    event_list_findregion_fn findregion = nullptr;
    bool complete() const;
};

// What a press of the button started, until its release.
enum class Gesture { none, move, resize_start, resize_end, band, velocity };

// The gesture under way: where it was grabbed, the grabbed note and what the release would do.
struct Drag {
    Gesture gesture = Gesture::none;
    void* id = nullptr;
    double grab_time = 0, grab_pitch = 0;
    vyr_pt grab_pt{}, pt{};
    EventValues original{};
    double time = 0, pitch = 0; // move: where the grabbed note would go
    double duration = 0;        // resize: the grabbed note's new length
    double velocity = 0;        // velocity: the grabbed note's new velocity
    bool additive = false;      // band: Shift was held
};

// Where the notes lie: the end of the note that ends last and the lowest and highest pitch
// (high below low when there are no notes).
struct NoteBounds {
    double end = 0;
    double low = pianoroll_pitches, high = -1;
    bool any() const { return high >= low; }
    void add(const EventValues& v);
};

// One change of one note in the history. A note is named by its handle; an added or removed
// note's values are the step's image `image`, a modified value goes from `before` to `after`.
struct NoteChange {
    enum class Kind : uint8_t { add, remove, modify };
    Kind kind;
    uint8_t index; // modify: the value that changed
    uint32_t handle;
    uint32_t image; // add, remove
    double before, after;
};

struct EditStep {
    std::vector<NoteChange> changes;
    std::vector<EventValues> images;
};

// The undo history and the handles by which it names notes.
struct History {
    std::deque<EditStep> undo, redo;
    EditStep open; // the step being made
    int depth = 0; // nesting of begin/end
    std::unordered_map<void*, uint32_t> handle_of;
    // By handle: the note, or null while the note is removed (by this box: undo may bring it
    // back) or gone for good (removed elsewhere: `dropped`).
    std::vector<void*> note_of;
    std::vector<uint8_t> dropped;
};

// The box's C++ state, kept as an object extension (destroyed with the box).
struct PianorollState : Extension {
    ~PianorollState() override;
    event_list* list = nullptr;       // the scrivleteventlist, attached while set
    vyr_symbol* referenced = nullptr; // the name this box holds a reference to
    ListCalls calls;
    std::unordered_set<void*> selection;
    void* reported = nullptr; // the note of the last "pianoroll_selection"
    std::vector<EventValues> clipboard;
    Drag drag;
    History history;
    bool click_on_empty = false;
    long click_modifiers = 0;
    double click_time = 0, click_pitch = 60;
    vyr_linklist* region = nullptr;  // reused by painting and hit-testing
    std::vector<RegionNote> in_view; // the notes a paint shows, reused from paint to paint
    // Coalesced work.
    NoteBounds bounds;
    bool bounds_stale = false;  // not known: to be measured
    bool bounds_shrunk = false; // maybe narrower than they are
    bool report_stale = false;
    bool update_queued = false;
    int editing = 0; // inside the box's own edits of the list
    bool updating_extents = false;
    bool fitted = false; // the first "refresh" with notes showed them all
    // The view: the truth behind offset_x and offset_y.
    double left_time = 0;
    double top_pitch = 96; // pitch coordinate of the top edge of the roll
    double width = 0, height = 0;
    // A zoom keeps the time and pitch at this point of the box where they are.
    vyr_pt zoom_anchor{0, ruler_height};
};

struct pianoroll {
    vyr_box b;
    vyr_symbol* name;
    double zoom_x;
    double zoom_y;
    double offset_x;
    double offset_y;
    float data_domain[2];
    float visible_domain[2];
    float data_range[2];
    float visible_range[2];
    char lockscroll;
    vyr_long new_event_track;
    char track_visible[pianoroll_tracks];
    double grid;     // ms between grid lines; 0: no snapping
    double strength; // how far "quantize" moves toward the grid, in percent
    vyr_long solo_track;
    PianorollState* st; // the extension, owned by the host
};

// pianoroll_list.cpp: the shared list.
void pianoroll_bind(pianoroll* x);   // (re)finds and attaches to the list named by `name`
void pianoroll_unbind(pianoroll* x); // detaches and drops the reference
bool pianoroll_has_list(const pianoroll* x);
bool pianoroll_copy_event(const pianoroll* x, void* id, EventValues& out);
// The note at position `position` in time order, or null.
void* pianoroll_id_at(pianoroll* x, long position);
// Handles the list's notifications; true when msg was one of them.
bool pianoroll_list_notify(pianoroll* x, vyr_symbol* msg, void* sender, void* data);
// The notes that findregion would give for that region, in time order, with their values
// (and their ids when `ids`), into `out` (emptied first). Only the notes that began before
// `start` cost a lookup by id; the others are read in place, one after the other.
void pianoroll_notes_in(pianoroll* x, double start, double end, double low, double high, bool ids,
                        std::vector<RegionNote>& out);
// Gives its id to every note of `notes` that may be one of the few `wanted` (its values are
// those of one of them): a lookup for each of those instead of one for every note.
void pianoroll_name_notes(pianoroll* x, std::span<void* const> wanted,
                          std::vector<RegionNote>& notes);
// Asks for the coalesced update to run in low-priority deferred work.
void pianoroll_queue_update(pianoroll* x);
// Where the notes lie, measured again when stale; `exact` also after changes that may have
// narrowed them (a walk over every note).
const NoteBounds& pianoroll_note_bounds(pianoroll* x, bool exact = false);
// The box is about to move or remove a note that had these values: the bounds may narrow
// when it stood at one of their edges.
void pianoroll_note_leaves(pianoroll* x, const EventValues& before);
// Up to this many notes the bounds are always exact.
inline constexpr long exact_bounds_notes = 20000;

// pianoroll_history.cpp: the box's own edits of the list, each recorded in the open step, and
// undo and redo. Edits made outside begin/end are steps of their own.
void pianoroll_begin_step(pianoroll* x);
void pianoroll_end_step(pianoroll* x);
// Adds a note (the sequencer that owns the list adopts it); the new note, or null.
void* pianoroll_add_note(pianoroll* x, const EventValues& values);
bool pianoroll_remove_note(pianoroll* x, void* id);
// Gives the note the values `values`, changing only those that differ, time first.
bool pianoroll_modify_note(pianoroll* x, void* id, const EventValues& values);
bool pianoroll_undo(pianoroll* x);
bool pianoroll_redo(pianoroll* x);
bool pianoroll_can_undo(const pianoroll* x);
bool pianoroll_can_redo(const pianoroll* x);
// The list removed a note: its handle goes out of the history unless this box removed it.
void pianoroll_history_note_removed(pianoroll* x, void* id);
// The notes are gone (the list was emptied or another list bound): the history goes too.
void pianoroll_history_forget(pianoroll* x);

// pianoroll_view.cpp: geometry, extents and zoom.
double pianoroll_ms_per_pixel(const pianoroll* x);
double pianoroll_pixels_per_pitch(const pianoroll* x);
double pianoroll_time_at(const pianoroll* x, double px);
// The pitch row under a y coordinate of the roll, 0 to 127.
double pianoroll_pitch_at(const pianoroll* x, double py);
// The y coordinate of the top of a pitch's row.
double pianoroll_pitch_y(const pianoroll* x, double pitch);
double pianoroll_time_x(const pianoroll* x, double time);
// The height of the roll between the ruler and the velocity lane, and the lane's top.
double pianoroll_roll_height(const pianoroll* x);
double pianoroll_lane_top(const pianoroll* x);
// Recomputes the extents and sets the four pairs (all of them when `announce_all`) and the
// offsets that changed, through the attribute interface.
void pianoroll_update_extents(pianoroll* x, bool announce_all);
// Reads the box's size from its rectangle; true when it changed.
bool pianoroll_sync_size(pianoroll* x);
// Zooms time (or pitch) by `factor` around the point `at` of the box.
void pianoroll_zoom(pianoroll* x, bool pitch, double factor, vyr_pt at);
// The zoom_x (or zoom_y) setter: keeps what is under the zoom anchor in its place.
void pianoroll_set_zoom(pianoroll* x, bool pitch, double zoom);
// Shows every note with a margin.
void pianoroll_zoomfit(pianoroll* x);

// pianoroll_paint.cpp: painting, and which tracks are shown and editable.
void pianoroll_paint(pianoroll* x, vyr_object* view);
bool pianoroll_track_visible(const pianoroll* x, double track);
// Visible and not a ghost of another track while one is soloed.
bool pianoroll_track_editable(const pianoroll* x, double track);
const vyr_rgba& pianoroll_track_color(double track);

// The grid (pianoroll_edit.cpp). The grid line nearest to t (t itself without a grid or with Alt).
double pianoroll_snap(const pianoroll* x, double t, long modifiers);
// The grid line at or before t.
double pianoroll_snap_down(const pianoroll* x, double t, long modifiers);

// pianoroll_edit.cpp: selection, commands and "list".
void pianoroll_report_selection(pianoroll* x);
void* pianoroll_primary(pianoroll* x);
void pianoroll_drop_hidden(pianoroll* x);
// Adds a note at the last place clicked (snapped to the grid unless Alt is in `modifiers`).
void pianoroll_add_at_click(pianoroll* x, long modifiers);
void pianoroll_changed_selection(pianoroll* x);
void pianoroll_select_only(pianoroll* x, void* id);
void pianoroll_clear_selection(pianoroll* x);
// The selected notes with their values, in time order (then pitch).
std::vector<std::pair<void*, EventValues>> pianoroll_selected(pianoroll* x);
// Moves every selected note by dt ms and dp semitones (kept within time 0 and the pitches),
// as one step.
void pianoroll_move_selection(pianoroll* x, double dt, double dp);
void pianoroll_add_edit_methods(vyr_class* c);

// pianoroll_mouse.cpp: the mouse and the keys.
void pianoroll_add_mouse_methods(vyr_class* c);

} // namespace vyr::boxes
