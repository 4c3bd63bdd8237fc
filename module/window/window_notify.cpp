// The window's one listener: keeps the pianoroll, the edit fields, the read-outs, the scroll
// bars and the track toggles in step with each other.
#include <algorithm>

#include "window/window_internal.h"

namespace {

using float_method = void(void*, double);

// Calls a box's one-float method directly ("float" on number boxes, "set" on scroll bars).
void call_float(vyr_object* box, vyr_symbol* selector, double f) {
    if (!box) return;
    void* target = object_method_direct_getobject(box, selector);
    vyr_method m = object_method_direct_getmethod(box, selector);
    if (target && m) vyr_function<float_method*>(m)(target, f);
}

// The visible part of an axis as a percentage of its data, for a scroll bar's thumb: at least 1,
// at most `upper`. An empty data length with something visible counts as all of it shown.
float visible_share(float visible, float data, float upper) {
    float share;
    if (data == 0.0f)
        share = visible > 0.0f ? upper : 1.0f;
    else
        share = visible / data * 100.0f;
    return share > 1.0f ? std::min(share, upper) : 1.0f;
}

float pair_length(vyr_object* box, vyr_symbol* attr) {
    float pair[2] = {0.0f, 0.0f};
    object_attr_getfloat_array(box, attr, 2, pair);
    return pair[1];
}

int index_of(vyr_object* const* slots, int count, void* sender) {
    for (int k = 0; k < count; ++k)
        if (slots[k] && slots[k] == sender) return k;
    return -1;
}

bool is(vyr_object* slot, void* sender) {
    return slot && slot == sender;
}

void forget_freed(editor_window* x, void* sender) {
    auto drop = [&](vyr_object*& slot) {
        object_detach_byptr(x, sender);
        slot = nullptr;
    };
    if (is(x->patcher, sender)) {
        drop(x->patcher);
        x->pianoroll = nullptr; // the patcher takes its boxes with it
        return;
    }
    if (is(x->view, sender)) return drop(x->view);
    if (is(x->pianoroll, sender)) return drop(x->pianoroll);
    int k = index_of(x->edit_fields, WINDOW_FIELD_COUNT, sender);
    if (k >= 0) return drop(x->edit_fields[k]);
    if (is(x->hscroll, sender)) return drop(x->hscroll);
    if (is(x->vscroll, sender)) return drop(x->vscroll);
    k = index_of(x->track_toggles, WINDOW_TRACK_COUNT, sender);
    if (k >= 0) return drop(x->track_toggles[k]);
}

void follow_pianoroll_attr(editor_window* x, vyr_symbol* attr) {
    const window_words& w = g_window_words;
    vyr_object* roll = x->pianoroll;
    if (attr == w.common->s_lockscroll) {
        x->scroll_lock = static_cast<uint8_t>(object_attr_getchar(roll, attr));
    } else if (attr == w.data_domain) {
        const float data_domain = pair_length(roll, w.data_domain);
        const float visible_domain = pair_length(roll, w.visible_domain);
        const float data_range = pair_length(roll, w.data_range);
        const float visible_range = pair_length(roll, w.visible_range);
        const float h = visible_share(visible_domain, data_domain, 90.0f);
        const float v = visible_share(visible_range, data_range, 100.0f);
        if (x->hscroll) object_attr_setfloat(x->hscroll, w.percentage, h);
        if (x->vscroll) object_attr_setfloat(x->vscroll, w.percentage, v);
    } else if (attr == w.offset_x || attr == w.offset_y) {
        vyr_object* bar = attr == w.offset_x ? x->hscroll : x->vscroll;
        if (!bar) return;
        const float offset = static_cast<float>(object_attr_getfloat(roll, attr));
        const float p = static_cast<float>(object_attr_getfloat(bar, w.percentage));
        call_float(bar, w.set, p * 0.5f + offset);
    }
}

void attribute_changed(editor_window* x, void* sender, void* attr_object) {
    const window_words& w = g_window_words;
    if (!attr_object) return;
    auto* attr = static_cast<vyr_symbol*>(
        object_method_imp(attr_object, w.common->s_getname, nullptr, nullptr, nullptr, nullptr));
    if (attr == w.unlocked_interaction) return;

    if (sender == x) {
        if (attr == w.name && x->pianoroll) object_attr_setsym(x->pianoroll, w.name, x->name);
    } else if (is(x->view, sender)) {
        if (attr == w.common->s_rect && x->pianoroll) {
            vyr_rect r{};
            object_attr_get_rect(x->view, w.common->s_rect, &r);
            window_relayout(x, r);
        }
    } else if (is(x->pianoroll, sender)) {
        follow_pianoroll_attr(x, attr);
    } else if (int k = index_of(x->track_toggles, WINDOW_TRACK_COUNT, sender); k >= 0) {
        const char state = object_attr_getchar(x->track_toggles[k], w.state);
        char visible[32];
        snprintf_zero(visible, sizeof visible, "track%ivisible", k + 1);
        if (x->pianoroll) object_attr_setchar(x->pianoroll, gensym(visible), state);
    }
}

void show_selection(editor_window* x, const vyr_atom* values) {
    std::copy(values, values + WINDOW_FIELD_COUNT, x->event_values);
    x->updating = 1; // the fields' own change notifications are not edits
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        call_float(x->edit_fields[k], g_window_words.common->s_float,
                   atom_getfloat(&x->event_values[k]));
    x->updating = 0;
}

// The first atom of a number box's value, or an empty atom when it has none.
vyr_atom value_of(vyr_object* box) {
    long argc = 0;
    vyr_atom* argv = nullptr;
    object_method_imp(box, g_window_words.common->s_getvalueof, &argc, &argv, nullptr, nullptr);
    vyr_atom first{};
    if (argv && argc > 0) first = argv[0];
    sysmem_freeptr(argv);
    return first;
}

void value_changed(editor_window* x, void* sender, const vyr_atom* data) {
    const window_words& w = g_window_words;
    if (int k = index_of(x->edit_fields, WINDOW_FIELD_COUNT, sender); k >= 0) {
        const vyr_atom first = value_of(x->edit_fields[k]);
        atom_setfloat(&x->event_values[k], atom_getfloat(&first));
        // Tracks count from 1 in the field and from 0 in the pianoroll.
        if (k == WINDOW_TRACK_FIELD && x->pianoroll)
            object_attr_setlong(x->pianoroll, w.new_event_track, atom_getlong(&first) - 1);
    } else if (is(x->hscroll, sender) || is(x->vscroll, sender)) {
        if (x->scroll_lock || !data || !x->pianoroll) return;
        const float value = static_cast<float>(atom_getfloat(&data[0]));
        const float p = static_cast<float>(atom_getfloat(&data[1]));
        // The exact inverse of how the offsets place the bars (value = offset + p / 2), so a
        // dragged thumb stays under the pointer on both axes.
        const bool horizontal = is(x->hscroll, sender);
        object_attr_setfloat(x->pianoroll, horizontal ? w.offset_x : w.offset_y, value - p * 0.5f);
        return;
    }
    if (x->pianoroll)
        object_method_typed(x->pianoroll, w.common->s_list, WINDOW_FIELD_COUNT, x->event_values,
                            nullptr);
}

} // namespace

vyr_err window_notify(editor_window* x, vyr_symbol* /*sendername*/, vyr_symbol* msg, void* sender,
                      void* data) {
    const vyr_common_symbols* cs = g_window_words.common;
    if (msg == cs->s_free) {
        forget_freed(x, sender);
    } else if (msg == cs->s_attr_modified) {
        attribute_changed(x, sender, data);
    } else if (msg == cs->s_pianoroll_position && is(x->pianoroll, sender)) {
        if (!data) return 0;
        const auto* at = static_cast<const vyr_atom*>(data);
        call_float(x->pos_time, cs->s_float, atom_getfloat(&at[0]));
        call_float(x->pos_pitch, cs->s_float, atom_getfloat(&at[1]));
    } else if (msg == cs->s_pianoroll_selection && is(x->pianoroll, sender)) {
        if (data) show_selection(x, static_cast<const vyr_atom*>(data));
    } else if (msg == cs->s_modified && !x->updating) {
        value_changed(x, sender, static_cast<const vyr_atom*>(data));
    }
    return 0;
}
