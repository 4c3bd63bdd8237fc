// Drawing the scroll bar: background, gutter, thumb with its grip, and the two arrows.
#include "scrollbar.h"

#include <cmath>
#include <initializer_list>

namespace {

void set_color(vyr_jgraphics* g, const vyr_rgba& c) {
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
}

// A rectangle given along and across the axis, placed for the bar's orientation.
void axis_rectangle(vyr_jgraphics* g, bool horizontal, double along, double across,
                    double along_len, double across_len) {
    if (horizontal)
        jgraphics_rectangle(g, along, across, along_len, across_len);
    else
        jgraphics_rectangle(g, across, along, across_len, along_len);
}

struct triangle {
    vyr_pt a, b, c;
};

void fill_and_outline(vyr_jgraphics* g, const triangle& t, const vyr_rgba& fill,
                      const vyr_rgba& outline) {
    set_color(g, fill);
    jgraphics_move_to(g, t.a.x, t.a.y);
    jgraphics_line_to(g, t.b.x, t.b.y);
    jgraphics_line_to(g, t.c.x, t.c.y);
    jgraphics_close_path(g);
    jgraphics_fill(g);
    set_color(g, outline);
    jgraphics_move_to(g, t.a.x, t.a.y);
    jgraphics_line_to(g, t.b.x, t.b.y);
    jgraphics_line_to(g, t.c.x, t.c.y);
    jgraphics_line_to(g, t.a.x, t.a.y);
    jgraphics_stroke(g);
}

} // namespace

void scrollbar_paint(scrollbar_box* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect rect{};
    jbox_get_rect_for_view(&x->header.b_ob, view, &rect);
    const double w = rect.width, h = rect.height;
    const bool horizontal = x->orientation == 0;
    const auto [length, across] = scrollbar_axis_of(x, rect);
    const bool lit = x->hover == static_cast<int8_t>(scrollbar_zone::track);

    const float span = scrollbar_span(x);
    const double track = scrollbar_track_length(length);
    // A range of no width puts the thumb at the start of the track instead of dividing by 0.
    const double share = span != 0 ? x->value / span : 0.0;
    const double c = share * track + 22;
    const double thumb = x->percentage / 100.0 * track;
    const double thumb_start = c - thumb / 2;

    set_color(g, x->bgcolor);
    jgraphics_rectangle(g, 6, 0, w, h);
    jgraphics_fill(g);

    // A bar shorter than its two arrows has no track: only the background and the arrows.
    if (track > 0 && std::isfinite(c)) {
        set_color(g, lit ? x->guttercolorh : x->guttercolor);
        if (horizontal)
            jgraphics_rectangle(g, 22, 6, w - 44, h - 12);
        else
            jgraphics_rectangle(g, 6, 22, w - 12, h - 44);
        jgraphics_fill(g);

        set_color(g, lit ? x->bodycolorh : x->bodycolor);
        axis_rectangle(g, horizontal, thumb_start + 1, 2, thumb - 10, across - 4);
        jgraphics_fill(g);

        set_color(g, lit ? x->bordercolorh : x->bordercolor);
        jgraphics_set_line_width(g, 1);
        axis_rectangle(g, horizontal, thumb_start + 0.5, 1.5, thumb - 9, across - 3);
        jgraphics_stroke(g);

        // The grip: three lines across the thumb, the body and the grip centred on c - 4.
        jgraphics_set_source_rgba(g, 0, 0, 0.1, 0.25);
        for (double at : {c - 8, c - 4, c}) {
            if (horizontal) {
                jgraphics_move_to(g, at, 3.5);
                jgraphics_line_to(g, at, across - 3.5);
            } else {
                jgraphics_move_to(g, 3.5, at);
                jgraphics_line_to(g, across - 3.5, at);
            }
            jgraphics_stroke(g);
        }
    }

    // The arrows' across coordinates are those of a bar 18 pixels thick, which "oksize" keeps.
    const triangle end_arrow = horizontal ? triangle{{w - 15, 2}, {w - 3.5, 9}, {w - 15, 15}}
                                          : triangle{{2, h - 15}, {9, h - 3.5}, {15, h - 15}};
    const triangle start_arrow = horizontal ? triangle{{16.5, 2}, {4.5, 9}, {16.5, 15}}
                                            : triangle{{2, 16.5}, {9, 4.5}, {15, 16.5}};
    fill_and_outline(g, end_arrow,
                     x->hover == static_cast<int8_t>(scrollbar_zone::end_arrow) ? x->arrowcolorh
                                                                                : x->bodycolor,
                     x->bordercolor);
    fill_and_outline(g, start_arrow,
                     x->hover == static_cast<int8_t>(scrollbar_zone::start_arrow) ? x->arrowcolorh
                                                                                  : x->bodycolor,
                     x->bordercolor);
}
