// The pianoroll class: registration, construction, attributes and notifications.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"
#include "standard_boxes/standard_boxes.h"

#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace vyr::boxes {
namespace {

// Turns attributes, "refresh" and notifications into changes of what the box shows. The setters
// check their argument first, then store it or pass it on; those that move the view write
// left_time or top_pitch in the extension state and have the extents worked out again from there.
// The constructor attaches that state before it processes the attributes, because the setters use
// it. Registration sets the class pointer that the constructor allocates from, so it has to run
// first.
vyr_class* pianoroll_class = nullptr;
// Only the address matters: it is the key under which the state is attached to the box.
const char state_key = 0;

// Takes the first atom if it is a finite number; otherwise `out` is left alone and the setters
// return an error with the old value kept. NaN has to stop here, since std::clamp would let it
// through to the integer casts.
bool number_arg(long argc, const vyr_atom* argv, double* out) {
    if (argc < 1 || !argv || (argv[0].a_type != VYR_A_LONG && argv[0].a_type != VYR_A_FLOAT))
        return false;
    const double v = atom_getfloat(&argv[0]);
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

vyr_err set_name(pianoroll* x, void*, long argc, vyr_atom* argv) {
    vyr_symbol* s =
        argc >= 1 && argv && argv[0].a_type == VYR_A_SYM ? argv[0].a_w.w_sym : gensym("");
    // Setting the same name again still binds while no list is attached, so a list that appeared
    // later can be found.
    if (s == x->name && pianoroll_has_list(x)) return VYR_ERR_NONE;
    x->name = s;
    pianoroll_bind(x);
    return VYR_ERR_NONE;
}

vyr_err set_zoom(pianoroll* x, void* attr, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    pianoroll_set_zoom(x, static_cast<Attribute*>(attr)->name == gensym("zoom_y"), v);
    return VYR_ERR_NONE;
}

// An offset is a percentage of the data scrolled away; it moves the view, and the extents
// clamp it to what can be shown.
vyr_err set_offset(pianoroll* x, void* attr, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    PianorollState& st = *x->st;
    v = std::clamp(v, 0.0, 100.0);
    if (static_cast<Attribute*>(attr)->name == gensym("offset_x")) {
        x->offset_x = v;
        // With 8000 ms of data, an offset of 25 puts the left edge at 2000 ms.
        st.left_time = v / 100.0 * x->data_domain[1];
    } else {
        x->offset_y = v;
        // Counted down from the top: 25 percent of 128 is 32, so the top edge is at pitch 96.
        st.top_pitch = pianoroll_pitches - v / 100.0 * pianoroll_pitches;
    }
    // Updating the extents sets the offsets through their attributes and so comes back here; the
    // flag keeps that from starting another update.
    if (!st.updating_extents) pianoroll_update_extents(x, false);
    jbox_redraw(&x->b);
    return VYR_ERR_NONE;
}

vyr_err set_new_event_track(pianoroll* x, void*, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    // Zero-based, unlike solo_track: 3.9 gives 3 and 99 gives 31, which is track 32. Clamping
    // comes before the cast so that a huge value cannot overflow it.
    x->new_event_track = static_cast<vyr_long>(std::clamp(std::trunc(v), 0.0, 31.0));
    return VYR_ERR_NONE;
}

vyr_err set_track_visible(pianoroll* x, void* attr, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    // One setter serves all the track attributes: each is registered at its own byte of the array,
    // so "track3visible" has the array's offset plus 2 and gives index 2.
    const long index = static_cast<Attribute*>(attr)->offset -
                       static_cast<long>(offsetof(pianoroll, track_visible));
    if (index < 0 || index >= pianoroll_tracks) return VYR_ERR_GENERIC;
    x->track_visible[index] = v != 0 ? 1 : 0;
    if (!x->track_visible[index]) pianoroll_drop_hidden(x);
    jbox_redraw(&x->b);
    return VYR_ERR_NONE;
}

// Shared by "grid" and "strength". A negative grid becomes 0, which turns snapping off.
vyr_err set_grid(pianoroll* x, void* attr, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    if (static_cast<Attribute*>(attr)->name == gensym("grid"))
        x->grid = std::max(0.0, v);
    else
        x->strength = std::clamp(v, 0.0, 100.0);
    jbox_redraw(&x->b);
    return VYR_ERR_NONE;
}

vyr_err set_solo_track(pianoroll* x, void*, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    x->solo_track = static_cast<vyr_long>(std::clamp(std::trunc(v), 0.0, double(pianoroll_tracks)));
    // Soloing changes which tracks can be edited, so the selection has to be checked again.
    pianoroll_drop_hidden(x);
    jbox_redraw(&x->b);
    return VYR_ERR_NONE;
}

vyr_err set_lockscroll(pianoroll* x, void*, long argc, vyr_atom* argv) {
    double v = 0;
    if (!number_arg(argc, argv, &v)) return VYR_ERR_GENERIC;
    x->lockscroll = v != 0 ? 1 : 0;
    return VYR_ERR_NONE;
}

vyr_err pianoroll_notify(pianoroll* x, vyr_symbol* s, vyr_symbol* msg, void* sender, void* data) {
    if (sender == x) {
        // The order of the tests matters: data is an attribute only for this message, and
        // pianoroll_sync_size, which stores the new size, runs only for the rectangle. Moving the
        // box without resizing it leaves the extents alone.
        if (msg == common().s_attr_modified && data &&
            static_cast<Attribute*>(data)->name == common().s_patching_rect &&
            pianoroll_sync_size(x))
            pianoroll_update_extents(x, false);
        return jbox_notify(&x->b, s, msg, sender, data);
    }
    pianoroll_list_notify(x, msg, sender, data);
    return VYR_ERR_NONE;
}

// "refresh": finds the list again if it was not there; the first time it finds notes it shows
// them all, later it brings them into view when none of their pitches is visible; and it tells
// listeners everything that is shown (the editor window sends it after opening).
void pianoroll_refresh(pianoroll* x) {
    if (!pianoroll_has_list(x)) pianoroll_bind(x);
    pianoroll_sync_size(x);
    PianorollState& st = *x->st;
    // Until the first fit the bounds are asked for exactly, as the zoom is chosen from them; later
    // calls accept looser ones and avoid a walk over every note.
    const NoteBounds& b = pianoroll_note_bounds(x, !st.fitted);
    if (b.any() && !st.fitted) {
        st.fitted = true;
        pianoroll_zoomfit(x);
    }
    const double visible = pianoroll_roll_height(x) / pianoroll_pixels_per_pitch(x);
    // The notes are out of view when all lie below the bottom edge or at or above the top. With 18
    // semitones visible and notes from 60 to 64, the top edge becomes 62.5 + 9 = 71.5; the 1
    // counts the full row of the highest note.
    if (b.any() && (b.high < st.top_pitch - visible || b.low >= st.top_pitch))
        st.top_pitch = (b.low + b.high + 1) / 2 + visible / 2;
    pianoroll_update_extents(x, true);
    jbox_redraw(&x->b);
}

void* pianoroll_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto* x = static_cast<pianoroll*>(object_alloc(pianoroll_class));
    if (!x) return nullptr;
    auto st = std::make_unique<PianorollState>();
    st->region = linklist_new();
    if (!st->region) {
        // x->st is not set yet, which is how pianoroll_free knows to skip unbinding.
        object_free(x);
        return nullptr;
    }
    linklist_flags(st->region, VYR_LINKLIST_DONTFREE);
    // Taken before the move below, which leaves `st` empty.
    x->st = st.get();
    object_set_extension(x, &state_key, std::move(st));
    x->name = gensym("");
    // The zooms must not be 0 while attributes are processed: an offset setter may compute the
    // extents before the zoom attributes have been set.
    x->zoom_x = x->zoom_y = 1;
    // The track attributes are registered without a default, so this is what makes every track
    // visible at first.
    std::fill(std::begin(x->track_visible), std::end(x->track_visible), 1);
    jbox_new(&x->b, VYR_BOX_NODRAWBOX, argc, argv);
    x->b.b_firstin = x;
    attr_dictionary_process(x, d);
    // The size is read after the attributes, which may have changed the rectangle, and before the
    // extents that depend on it.
    pianoroll_sync_size(x);
    pianoroll_update_extents(x, true);
    jbox_ready(&x->b);
    return x;
}

void pianoroll_free(pianoroll* x) {
    if (x->st) pianoroll_unbind(x); // a box that failed to come to life has nothing bound
    jbox_free(&x->b);
}

// `type` is how the default text is parsed, not how the value is stored: lockscroll is a char with
// a default read as a long. Without a default text none is set.
void add_attr(vyr_class* c, void* attr, const char* name, const char* default_text,
              const char* type = "float64") {
    class_addattr(c, attr);
    if (default_text) class_attr_addattr_parse(c, name, "default", gensym(type), 0, default_text);
}

} // namespace

PianorollState::~PianorollState() {
    if (region) object_free(region);
}

void register_pianoroll_class() {
    vyr_class* c = class_new("pianoroll", as_method(pianoroll_new), as_method(pianoroll_free),
                             sizeof(pianoroll), nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(pianoroll_notify), "notify", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_paint), "paint", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_refresh), "refresh", VYR_A_NOTHING, 0);
    pianoroll_add_edit_methods(c);
    pianoroll_add_mouse_methods(c);

    vyr_symbol* f64 = gensym("float64");
    class_attr_addattr_parse(c, "patching_rect", "default", f64, 0, "0. 0. 400. 200.");
    add_attr(c,
             attr_offset_new("name", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                             as_method(set_name), offsetof(pianoroll, name)),
             "name", nullptr);
    for (const char* zoom : {"zoom_x", "zoom_y"})
        add_attr(c,
                 attr_offset_new(zoom, f64, VYR_ATTR_FLAGS_NONE, nullptr, as_method(set_zoom),
                                 zoom[5] == 'x' ? offsetof(pianoroll, zoom_x)
                                                : offsetof(pianoroll, zoom_y)),
                 zoom, "1.");
    add_attr(c,
             attr_offset_new("offset_x", f64, VYR_ATTR_FLAGS_NONE, nullptr, as_method(set_offset),
                             offsetof(pianoroll, offset_x)),
             "offset_x", "0.");
    // The middle of the keyboard in view: the top edge at pitch 96.
    add_attr(c,
             attr_offset_new("offset_y", f64, VYR_ATTR_FLAGS_NONE, nullptr, as_method(set_offset),
                             offsetof(pianoroll, offset_y)),
             "offset_y", "25.");
    struct Pair {
        const char* name;
        long offset;
    };
    const Pair pairs[] = {{"data_domain", offsetof(pianoroll, data_domain)},
                          {"visible_domain", offsetof(pianoroll, visible_domain)},
                          {"data_range", offsetof(pianoroll, data_range)},
                          {"visible_range", offsetof(pianoroll, visible_range)}};
    // Users cannot set these; the box does so itself through the attribute interface, so that
    // listeners hear of each change.
    for (const Pair& p : pairs)
        class_addattr(c,
                      attr_offset_array_new(p.name, gensym("float32"), 2, VYR_ATTR_SET_OPAQUE_USER,
                                            nullptr, nullptr, 0, p.offset));
    add_attr(c,
             attr_offset_new("lockscroll", gensym("char"), VYR_ATTR_FLAGS_NONE, nullptr,
                             as_method(set_lockscroll), offsetof(pianoroll, lockscroll)),
             "lockscroll", "0", "long");
    add_attr(c,
             attr_offset_new("new_event_track", gensym("long"), VYR_ATTR_FLAGS_NONE, nullptr,
                             as_method(set_new_event_track), offsetof(pianoroll, new_event_track)),
             "new_event_track", "0", "long");
    add_attr(c,
             attr_offset_new("grid", f64, VYR_ATTR_FLAGS_NONE, nullptr, as_method(set_grid),
                             offsetof(pianoroll, grid)),
             "grid", "125.");
    add_attr(c,
             attr_offset_new("strength", f64, VYR_ATTR_FLAGS_NONE, nullptr, as_method(set_grid),
                             offsetof(pianoroll, strength)),
             "strength", "100.");
    add_attr(c,
             attr_offset_new("solo_track", gensym("long"), VYR_ATTR_FLAGS_NONE, nullptr,
                             as_method(set_solo_track), offsetof(pianoroll, solo_track)),
             "solo_track", "0", "long");
    // Names count from 1 and offsets from 0; set_track_visible relies on this layout to recover
    // the index.
    for (int i = 0; i < pianoroll_tracks; ++i) {
        const std::string name = "track" + std::to_string(i + 1) + "visible";
        class_addattr(c,
                      attr_offset_new(name.c_str(), gensym("char"), VYR_ATTR_FLAGS_NONE, nullptr,
                                      as_method(set_track_visible),
                                      static_cast<long>(offsetof(pianoroll, track_visible)) + i));
    }
    class_register(common().s_box, c);
    pianoroll_class = c;
}

} // namespace vyr::boxes
