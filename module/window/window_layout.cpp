// The boxes of the editor window: their templates, their first places, and how they follow the
// size of the view.
#include <cctype>
#include <string>

#include "window/window_internal.h"

namespace {

// Builds the editor's boxes from text templates and moves them when the view is resized.
// window_build_layout fills each printf-style template with a place and attributes, keeps the
// resulting pointers in the window record, and subscribes the window to the boxes whose changes it
// follows. It needs x->patcher and the interned words in place. window_relayout is called from
// window_notify when the view's rectangle changes; its offsets repeat the coordinates of the first
// build, so the two functions have to change together.
constexpr const char* label_templates[WINDOW_FIELD_COUNT] = {
    "@vyrclass message @id label_time\t\t@text Time\t\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_pitch\t@text Pitch\t\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_vel\t\t@text Vel.\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_dur\t\t@text Dur.\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_chan\t\t@text Ch.\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_track\t@text Track\t\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_x1\t\t@text X1\t\t@patching_rect %.6f %.6f %.6f %.6f %s",
    "@vyrclass message @id label_x2\t\t@text X2\t\t@patching_rect %.6f %.6f %.6f %.6f %s",
};

// The order is that of the atoms in event_values, and the track field must stay at index
// WINDOW_TRACK_FIELD (5), where window_notify turns its 1-based number into a 0-based one. These
// templates end without the %s of the labels, so they go through the make_box that takes no
// attributes.
constexpr const char* field_templates[WINDOW_FIELD_COUNT] = {
    "@vyrclass number @id edit_time\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f",
    "@vyrclass number @id edit_pitch @format 5\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f @minimum 0 @maximum 127",
    "@vyrclass number @id edit_vel\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f @minimum 0 @maximum 127",
    "@vyrclass number @id edit_dur\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f",
    "@vyrclass number @id edit_chan\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f",
    "@vyrclass number @id edit_track\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f @minimum 1 @maximum 32",
    "@vyrclass number @id edit_x1\t\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f",
    "@vyrclass number @id edit_x2\t\t\t\t\t@tricolor 0.1 0.1 0.1 0.0 @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f",
};

constexpr const char* pos_pitch_template =
    "@vyrclass number @id pos_pitch @format 5 @tricolor 0. 0. 0. 0. @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f @ignoreclick 1";
constexpr const char* pos_time_template =
    "@vyrclass flonum @id pos_time            @tricolor 0. 0. 0. 0. @bgcolor 0. 0. 0. 0. "
    "@patching_rect %.6f %.6f %.6f %.6f @ignoreclick 1";
constexpr const char* pianoroll_template =
    "@vyrclass pianoroll @id pianoroll @name %s @zoom_x %f @zoom_y %f "
    "@patching_rect %.6f %.6f %.6f %.6f";
// The number is an integer place (%i), followed by eight doubles: the rectangle, then the colour
// with its alpha.
constexpr const char* toggle_template =
    "@vyrclass numbertoggle @state 1 @number %i @patching_rect %.6f %.6f %.6f %.6f "
    "@color %.6f %.6f %.6f %.6f";
constexpr const char* track_label_template =
    "@vyrclass message @text Track @color 0.8 0.8 0.8 @patching_rect %.6f %.6f %.6f %.6f %s";
constexpr const char* hscroll_template =
    "@vyrclass scrollbar @orientation 0 @patching_rect %.6f %.6f %.6f %.6f";
constexpr const char* vscroll_template =
    "@vyrclass scrollbar @orientation 1 @patching_rect %.6f %.6f %.6f %.6f";
constexpr const char* panel_template =
    "@vyrclass panel @rounded 0.0 @patching_rect %.6f %.6f %.6f %.6f";

struct rgb {
    double red, green, blue;
};

// One colour per track; every toggle's bar is drawn at alpha 0.8.
constexpr rgb track_colors[WINDOW_TRACK_COUNT] = {
    {0.6, 0, 0},     {0, 0.6, 0},     {0, 0, 0.6},     {0.6, 0.6, 0},   {0.6, 0, 0.6},
    {0, 0.6, 0.6},   {0.8, 0.4, 0.1}, {0.8, 0.1, 0.4}, {0.4, 0.8, 0.1}, {0.4, 0.1, 0.8},
    {0.1, 0.8, 0.4}, {0.1, 0.4, 0.8}, {0.9, 0, 0},     {0, 0.9, 0},     {0, 0, 0.9},
    {0.9, 0.9, 0},   {0.9, 0, 0.9},   {0, 0.9, 0.9},   {1.0, 0.7, 0},   {0.7, 0.5, 0.3},
    {0.7, 0.3, 0.5}, {0.5, 0.7, 0.3}, {0.5, 0.3, 0.7}, {0.3, 0.7, 0.5}, {0.3, 0.5, 0.7},
    {0.3, 0, 0},     {0, 0.3, 0},     {0, 0, 0.3},     {0.3, 0.3, 0},   {0.3, 0, 0.3},
    {0, 0.3, 0.3},   {0.2, 0.2, 0.2},
};
constexpr double track_alpha = 0.8;
constexpr double zoom = 0.875;

// The double parameters matter: callers pass integers such as 495 + 50 * k, which are converted
// here. Handed straight to the variadic call, an int would not match %.6f.
vyr_object* make_box(vyr_object* patcher, const char* fmt, double x, double y, double w, double h,
                     const char* attrs) {
    return static_cast<vyr_object*>(newobject_sprintf(patcher, fmt, x, y, w, h, attrs));
}

vyr_object* make_box(vyr_object* patcher, const char* fmt, double x, double y, double w, double h) {
    return static_cast<vyr_object*>(newobject_sprintf(patcher, fmt, x, y, w, h));
}

// The list's name goes into box text that the host parses again. A name that would not read
// back as the same one word (blanks, quotes, backslashes, a number, nothing) is written quoted,
// so that it can neither split nor bring attributes of its own.
std::string name_text(const vyr_symbol* name) {
    const std::string text = name ? name->s_name : "";
    // Steps over one sign and then one dot to look at the first character that could be a digit:
    // "-.5" reaches the 5 and counts as numeric, and so does "3rd", while a lone "-" does not.
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i < text.size() && text[i] == '.') ++i;
    // The cast is needed because isdigit is undefined for negative values, which non-ASCII bytes
    // have where char is signed.
    const bool numeric = i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    if (!text.empty() && !numeric && text.find_first_of(" \t\n\r\"\\") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote or backslash inside the name gets a backslash in front, so a"b is written as
        // "a\"b".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Notifications from the box then arrive in window_notify, which tells boxes apart by comparing
// the sender with the stored pointers. A box that is null is passed over.
void listen(editor_window* x, vyr_object* box) {
    if (box) object_attach_byptr_register(x, box, g_window_words.common->s_box);
}

// Reads the rectangle, lets the callback edit it and writes it back, so whatever the callback
// leaves alone keeps its value: a toggle given a new y keeps its x and size. Moving a box does not
// start another relayout, since window_notify asks for one only on the view's own rectangle.
void move_rect(vyr_object* box, auto&& change) {
    if (!box) return;
    vyr_symbol* attr = g_window_words.common->s_patching_rect;
    vyr_rect r{};
    object_attr_get_rect(box, attr, &r);
    change(r);
    object_attr_set_rect(box, attr, &r);
}

} // namespace

void window_build_layout(editor_window* x) {
    vyr_object* p = x->patcher;
    char label_attrs[256];
    snprintf_zero(label_attrs, sizeof label_attrs,
                  "@bgcolor 0. 0. 0. 0. @bgcolor2 0. 0. 0. 0. @ignoreclick 1 @fontface bold");

    // Creation order is stacking order: the first box lies in front, the panel behind all.
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        x->labels[k] = make_box(p, label_templates[k], 495 + 50 * k, 4, 50, 20, label_attrs);
    // Each field sits 7 pixels left of its label and 14 below the label's top; window_relayout
    // keeps the same 7 pixels.
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        x->edit_fields[k] = make_box(p, field_templates[k], 488 + 50 * k, 18, 50, 20);
    x->pos_pitch = make_box(p, pos_pitch_template, 60, 10, 60, 20);
    x->pos_time = make_box(p, pos_time_template, 0, 10, 60, 20);
    // The temporary string from name_text lives until the end of this statement, long enough for
    // the call to read it. The numbers are written as doubles because they go directly into
    // variadic places.
    x->pianoroll = static_cast<vyr_object*>(newobject_sprintf(
        p, pianoroll_template, name_text(x->name).c_str(), zoom, zoom, 0.0, 40.0, 902.0, 465.0));
    // Track n goes into slot n - 1, and window_notify adds the 1 back to name the attribute
    // "track1visible" and so on. The row runs from x = 45 for track 1 to x = 510 for track 32.
    for (int n = 1; n <= WINDOW_TRACK_COUNT; ++n) {
        const rgb& c = track_colors[n - 1];
        x->track_toggles[n - 1] = static_cast<vyr_object*>(
            newobject_sprintf(p, toggle_template, n, 45.0 + 15 * (n - 1), 505.0, 15.0, 17.0, c.red,
                              c.green, c.blue, track_alpha));
    }
    x->track_label = make_box(p, track_label_template, 5, 505, 40, 13, label_attrs);
    x->hscroll = make_box(p, hscroll_template, 0, 522, 902, 16);
    x->vscroll = make_box(p, vscroll_template, 902, 40, 16, 482);
    x->panel = make_box(p, panel_template, 0, 0, 920, 540);

    // Listening starts only once all slots are filled, so what the boxes announce while being
    // created does not reach the window. Labels, read-outs and the panel are left out, as
    // window_notify has no reaction to changes in them.
    listen(x, x->pianoroll);
    for (vyr_object* field : x->edit_fields)
        listen(x, field);
    listen(x, x->hscroll);
    listen(x, x->vscroll);
    for (vyr_object* toggle : x->track_toggles)
        listen(x, toggle);
}

// Keeps the read-outs at the top left, the fields at the right edge, the toggles and bars at
// the bottom and the pianoroll filling the rest. At 0, 0, 920 by 540 this gives the first
// places above.
void window_relayout(editor_window* x, const vyr_rect& v) {
    const double W = v.width, H = v.height;
    move_rect(x->pianoroll, [&](vyr_rect& r) {
        r.x = v.x;
        r.y = v.y + 40;
        // The 18 pixels are the column of the vertical bar.
        r.width = W - 18;
        // The 75 pixels are 40 above for the fields and 35 below for the toggles and the
        // horizontal bar: a height of 540 leaves 465.
        r.height = H - 75;
    });
    for (vyr_object* toggle : x->track_toggles)
        move_rect(toggle, [&](vyr_rect& r) { r.y = H - 35; });
    move_rect(x->track_label, [&](vyr_rect& r) { r.y = H - 35; });
    move_rect(x->panel, [&](vyr_rect& r) {
        r.width = W;
        r.height = H;
    });
    // Measured from the right edge, so the row moves with it: the first label is at 495 for a
    // width of 920 and at 575 for 1000.
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        move_rect(x->labels[k], [&](vyr_rect& r) { r.x = W - 425 + 50 * k; });
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        move_rect(x->edit_fields[k], [&](vyr_rect& r) { r.x = W - 432 + 50 * k; });
    move_rect(x->hscroll, [&](vyr_rect& r) {
        r.y = H - 18;
        r.width = W - 18;
    });
    move_rect(x->vscroll, [&](vyr_rect& r) {
        r.x = W - 18;
        // Spans the pianoroll and the toggle row: 40 pixels are left above and 18 below for the
        // horizontal bar, so 540 gives 482.
        r.height = H - 58;
    });
}
