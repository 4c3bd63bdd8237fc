// The host's "pianoroll" box: shows the events of the scrivleteventlist named by its `name`
// attribute on a time by pitch grid and edits them, only through the list's own messages.
//
// Geometry. Time runs left to right at zoom_x / 10 pixels per millisecond; pitch bottom to top
// at 8 * zoom_y pixels per semitone, pitches 0 to 127. The float pairs tell other objects
// (the editor window's scroll bars) what is shown, each as (start, length):
//   data_domain    (0, length of the sequence in ms, at least what is visible)
//   visible_domain (time at the left edge, visible length in ms)
//   data_range     (0, 128): every pitch
//   visible_range  (pitch at the bottom edge, visible number of semitones)
// offset_x and offset_y are how far the view is scrolled, in percent of the data: offset_x 0
// shows the start, offset_y 0 shows the highest pitches. Whenever the extents change the pairs
// are set again in the order visible_domain, data_range, visible_range, data_domain, so that a
// listener that follows "data_domain" sees all four current.
//
// Selection. A click selects a note (Shift adds or removes it), "selectall" every note of the
// visible tracks. Whenever the selection or the selected note's values change, the box sends
// "pianoroll_selection" with the eight values of the selected note that comes first in time.
// "list" with eight values sets that note's values ("modifyevent"); empty atoms keep a value.
// As the pointer moves it sends "pianoroll_position" with the time and the pitch under it.
//
// Editing. Dragging a note moves it in time and pitch when the mouse is released; a double
// click on an empty place adds a note there on track new_event_track + 1 through "cloneevent"
// with the pending flag, so that the sequencer that owns the list adopts it. "cut", "copy",
// "paste", "clear" and "selectall" act on the selection; "getcommandenabled" answers for them.
// Pasted notes keep their pitches and spacing and start at the last place clicked.
//
// Keeping up. Changes announced by the list only mark what needs doing; the extents and the
// selection report are brought up to date once, in low-priority deferred work, and painting
// asks the list only for the notes in view ("findregion").
// Main thread only.
#pragma once

#include "runtime.h"

#include <array>
#include <unordered_set>
#include <vector>

namespace vyr::boxes {

inline constexpr int pianoroll_tracks = 32;
inline constexpr double pianoroll_pitches = 128;

using EventValues = std::array<double, 8>;
enum { EV_TIME = 0, EV_PITCH, EV_VEL, EV_DUR, EV_CHAN, EV_TRACK, EV_X1, EV_X2 };

// The internal messages of scrivleteventlist that the box calls, as the list documents them.
struct ListCalls {
    long (*cloneevent)(void* list, const double* image, void** slot, long pending) = nullptr;
    long (*removeevent)(void* list, void* id) = nullptr;
    long (*modifyevent)(void* list, void* id, const double* values) = nullptr;
    long (*modifyeventvalue)(void* list, void* id, long index, double value) = nullptr;
    long (*getcopy)(void* list, void* id, double* dest) = nullptr;
    long (*getsize)(void* list) = nullptr;
    void* (*getindex)(void* list, unsigned long position) = nullptr;
    void* (*getid)(void* list, const void* record) = nullptr;
    long (*findregion)(void* list, vyr_linklist* out, const double* start, const double* end,
                       const double* low, const double* high) = nullptr;
    bool complete() const;
};

// A note being dragged: where it was grabbed and where it would go.
struct Drag {
    void* id = nullptr;
    double grab_time = 0, grab_pitch = 0;
    EventValues original{};
    double time = 0, pitch = 0; // the place it would get
};

// Where the notes lie: the end of the note that ends last and the lowest and highest pitch
// (high below low when there are no notes).
struct NoteBounds {
    double end = 0;
    double low = pianoroll_pitches, high = -1;
    bool any() const { return high >= low; }
    void add(const EventValues& v);
};

// The box's C++ state, kept as an object extension (destroyed with the box).
struct PianorollState : Extension {
    ~PianorollState() override;
    vyr_object* list = nullptr;       // the scrivleteventlist, attached while set
    vyr_symbol* referenced = nullptr; // the name this box holds a reference to
    ListCalls calls;
    std::unordered_set<void*> selection;
    void* reported = nullptr; // the note of the last "pianoroll_selection"
    std::vector<EventValues> clipboard;
    Drag drag;
    bool click_on_empty = false;
    double click_time = 0, click_pitch = 60;
    vyr_linklist* region = nullptr; // reused by painting and hit-testing
    // Coalesced work.
    NoteBounds bounds;
    bool bounds_stale = false;
    bool report_stale = false;
    bool update_queued = false;
    int editing = 0; // inside the box's own edits of the list
    bool updating_extents = false;
    // The view: the truth behind offset_x and offset_y.
    double left_time = 0;
    double top_pitch = 96; // pitch coordinate of the top edge
    double width = 0, height = 0;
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
    PianorollState* st; // the extension, owned by the host
};

// pianoroll_list.cpp: the shared list.
void pianoroll_bind(pianoroll* x);   // (re)finds and attaches to the list named by `name`
void pianoroll_unbind(pianoroll* x); // detaches and drops the reference
bool pianoroll_has_list(const pianoroll* x);
bool pianoroll_copy_event(const pianoroll* x, void* id, EventValues& out);
// Handles the list's notifications; true when msg was one of them.
bool pianoroll_list_notify(pianoroll* x, vyr_symbol* msg, void* sender, void* data);
// Asks for the coalesced update to run in low-priority deferred work.
void pianoroll_queue_update(pianoroll* x);
// Where the notes lie, recomputed when stale.
const NoteBounds& pianoroll_note_bounds(pianoroll* x);

// pianoroll_view.cpp: geometry, extents and painting.
double pianoroll_ms_per_pixel(const pianoroll* x);
double pianoroll_pixels_per_pitch(const pianoroll* x);
double pianoroll_time_at(const pianoroll* x, double px);
// The pitch row under a y coordinate, 0 to 127.
double pianoroll_pitch_at(const pianoroll* x, double py);
// Recomputes the extents and sets the four pairs (all of them when `announce_all`) and the
// offsets that changed, through the attribute interface.
void pianoroll_update_extents(pianoroll* x, bool announce_all);
// Reads the box's size from its rectangle; true when it changed.
bool pianoroll_sync_size(pianoroll* x);
void pianoroll_paint(pianoroll* x, vyr_object* view);
bool pianoroll_track_visible(const pianoroll* x, double track);
const vyr_rgba& pianoroll_track_color(double track);

// pianoroll_edit.cpp: selection, mouse, commands and "list".
void pianoroll_report_selection(pianoroll* x);
void* pianoroll_primary(pianoroll* x);
void pianoroll_drop_hidden(pianoroll* x);
void pianoroll_add_edit_methods(vyr_class* c);

} // namespace vyr::boxes
