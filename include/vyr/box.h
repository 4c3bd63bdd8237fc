// Boxes in patchers, patchers and their views, and drawing. Each call says which threads may
// make it (object.h says what each tag means).
#ifndef VYR_BOX_H
#define VYR_BOX_H

#include "containers.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The header of every box record: comes first. `b_firstin` is the owner of the box's left
// inlet (the box itself, set by the constructor).
typedef struct vyr_box {
    vyr_object b_ob;
    void* b_firstin;
    void* b_patcher; // the patcher that holds the box (set by the host)
} vyr_box;

// Box flags for jbox_new.
#define VYR_BOX_DRAWFIRSTIN 1
#define VYR_BOX_NODRAWBOX 2
#define VYR_BOX_DRAWINLAST 4
#define VYR_BOX_TRANSPARENT 8
#define VYR_BOX_GROWBOTH 64
#define VYR_BOX_HILITE 256

// Prepares a class for boxes (adds the host's box attributes: patching_rect...).
// Main thread, while ext_main runs.
vyr_err jbox_initclass(vyr_class* c, long flags);
// The attribute dictionary passed to a dictionary constructor, or null.
// Owned by the host; valid while the constructor runs. Main or scheduler thread.
vyr_dictionary* object_dictionaryarg(long argc, vyr_atom* argv);
// Applies the class's attribute defaults, then the dictionary's attributes, to x.
// From a constructor, on the main or scheduler thread.
vyr_err attr_dictionary_process(void* x, vyr_dictionary* d);
// Fills the box header from the creation arguments (the dictionary, or "@attr" atoms).
// From a constructor, on the main or scheduler thread.
vyr_err jbox_new(vyr_box* b, long flags, long argc, vyr_atom* argv);
// Marks construction complete; the box may be drawn from now on.
// From a constructor, on the main or scheduler thread.
void jbox_ready(vyr_box* b);
// Releases what jbox_new took (the destructor of a box calls it).
// From a destructor, on the main or scheduler thread.
void jbox_free(vyr_box* b);
// Asks for the box to be painted again.
// The paint itself comes later, on the main thread. Main or scheduler thread.
void jbox_redraw(vyr_box* b);
// The box's rectangle in the view (x and y in the view, width and height).
// Main or scheduler thread.
vyr_err jbox_get_rect_for_view(vyr_object* box, vyr_object* view, vyr_rect* r);
// The host's default handling of a notification that reached a box's "notify" (redraws for
// painted attributes). Returns 0.
// Main or scheduler thread.
vyr_err jbox_notify(vyr_box* b, vyr_symbol* s, vyr_symbol* msg, void* sender, void* data);

// Creates a box in patcher p from text: "@vyrclass CLASS @id ID @attr values...". Returns
// the box (owned by the patcher) or null after a console error.
// Main or scheduler thread.
void* newobject_sprintf(vyr_object* p, const char* fmt, ...) VYR_PRINTF(2, 3);
// The first view of a patcher (a headless view while the patcher's window is open), or null.
// Owned by the patcher. Main or scheduler thread.
vyr_object* jpatcher_get_firstview(vyr_object* p);
// Finds a box of patcher p by its "@id" (its varname). Null when none.
// Owned by the patcher. Main or scheduler thread.
vyr_object* jpatcher_get_object_byid(vyr_object* p, vyr_symbol* id);

// ---------------------------------------------------------------------------------------------
// Drawing (2-D vector graphics on the view's surface, coordinates box-local while a box is
// being painted, y downwards).

typedef struct vyr_jgraphics vyr_jgraphics;
typedef enum { VYR_FONT_SLANT_NORMAL = 0, VYR_FONT_SLANT_ITALIC = 1 } vyr_font_slant;
typedef enum { VYR_FONT_WEIGHT_NORMAL = 0, VYR_FONT_WEIGHT_BOLD = 1 } vyr_font_weight;

// The drawing context of a view, valid during "paint" only. Owned by the host.
// Main thread.
vyr_jgraphics* patcherview_get_jgraphics(vyr_object* view);
// The drawing calls act on the context of the paint that runs. Main thread, during "paint".
void jgraphics_set_source_rgb(vyr_jgraphics* g, double r, double gr, double b);
void jgraphics_set_source_rgba(vyr_jgraphics* g, double r, double gr, double b, double a);
void jgraphics_set_source_jrgba(vyr_jgraphics* g, const vyr_rgba* c);
void jgraphics_set_line_width(vyr_jgraphics* g, double w);
void jgraphics_rectangle(vyr_jgraphics* g, double x, double y, double w, double h);
void jgraphics_move_to(vyr_jgraphics* g, double x, double y);
void jgraphics_line_to(vyr_jgraphics* g, double x, double y);
void jgraphics_close_path(vyr_jgraphics* g);
void jgraphics_fill(vyr_jgraphics* g);
void jgraphics_stroke(vyr_jgraphics* g);
void jgraphics_select_font_face(vyr_jgraphics* g, const char* family, vyr_font_slant slant,
                                vyr_font_weight weight);
void jgraphics_set_font_size(vyr_jgraphics* g, double size);
// Width: the text's advance; height: the font's line height (ascent plus descent).
void jgraphics_text_measure(vyr_jgraphics* g, const char* utf8, double* width, double* height);
// Draws the text with the start of its baseline at the current point.
void jgraphics_show_text(vyr_jgraphics* g, const char* utf8);
// The host's colour setter for four-double colour attributes (clamps each part to 0..1).
// Main or scheduler thread.
vyr_err jgraphics_attr_setrgba(void* x, void* attr, long argc, vyr_atom* argv);
// The name of the host's user-interface font.
// Owned by the host; lives forever. Any thread.
const char* systemfontname(void);
// A named colour of the host's theme ("toolbar_background_active"...); unknown names give grey.
// Any thread.
void jcolor_getcolor(vyr_symbol* name, vyr_rgba* c);

#ifdef __cplusplus
}
#endif

#endif
