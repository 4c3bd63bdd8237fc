// The window side of patchers: the attributes a patcher is made with (defrect, title,
// presentation, toolbarvisible, bgcolor), its first view, "front", "window constrain" and
// jpatcher_get_firstview and jpatcher_get_object_byid.
#include "window/window_data.h"

#include "box_layer/box_data.h"
#include "standard_boxes/standard_boxes.h"
#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vyr::window {
namespace {

// Keeps a WindowData record on each patcher that needs one, and serves the patcher's window
// attributes, messages and queries from it. Attribute access, "front", "window" and open_to_fit go
// through window_data, which makes the record on first use; the plain queries use
// find_window_data, which leaves a patcher without one as it is. A window counts as open once the
// record's view is set, which patcher_front does at the size in defrect, held to the limits.
// install has to run first, since it registers the view class and adds the attributes and messages
// to the patcher class.
const char window_data_key = 0;

// Liveness is tested before o_class is read, since a freed object has no class to read.
bool is_patcher(vyr_object* p) {
    return p && object_is_live(p) && p->o_class == patcher_class();
}

// Infinity and NaN are refused along with symbols, so they never reach the stored rectangle,
// colour or limits.
bool number(const vyr_atom& a) {
    return (a.a_type == VYR_A_LONG || a.a_type == VYR_A_FLOAT) && std::isfinite(atom_getfloat(&a));
}

// Readies the caller's atoms for n values. With *argv null it allocates them; a caller's own array
// must hold at least n, or the result is null and nothing is written. *argc ends as the count in
// use: an array of 8 given for bgcolor comes back with 4.
vyr_atom* out_atoms(long* argc, vyr_atom** argv, long n) {
    if (!argc || !argv) return nullptr;
    if (!*argv) {
        *argv = static_cast<vyr_atom*>(sysmem_newptr(n * static_cast<long>(sizeof(vyr_atom))));
        if (!*argv) return nullptr;
    } else if (*argc < n) {
        return nullptr;
    }
    *argc = n;
    return *argv;
}

// The attributes: which part of the window data each one is.
enum class Part { defrect, title, presentation, toolbarvisible, bgcolor, firstview };

// The order of the names must match that of Part, as the index found is cast to it. A name not in
// the table counts as firstview, which set_part refuses to change.
Part part_of(void* attr) {
    static vyr_symbol* const names[] = {gensym("defrect"),      gensym("title"),
                                        gensym("presentation"), gensym("toolbarvisible"),
                                        gensym("bgcolor"),      gensym("firstview")};
    vyr_symbol* name = static_cast<Attribute*>(attr)->name;
    for (int i = 0; i < 6; ++i)
        if (names[i] == name) return static_cast<Part>(i);
    return Part::firstview;
}

vyr_err get_part(vyr_object* p, void* attr, long* argc, vyr_atom** argv) {
    // Even a read makes the record, so a patcher never touched before answers with the defaults.
    WindowData* w = window_data(p);
    if (!w) return VYR_ERR_INVALID_PTR;
    vyr_atom* a = nullptr;
    switch (part_of(attr)) {
    case Part::defrect:
        if (!(a = out_atoms(argc, argv, 4))) return VYR_ERR_GENERIC;
        atom_setfloat(&a[0], w->defrect.x);
        atom_setfloat(&a[1], w->defrect.y);
        atom_setfloat(&a[2], w->defrect.width);
        atom_setfloat(&a[3], w->defrect.height);
        break;
    case Part::title:
        if (!(a = out_atoms(argc, argv, 1))) return VYR_ERR_GENERIC;
        // An untitled patcher reads as "Untitled" here, while window_title gives "" for it.
        atom_setsym(a, w->title ? w->title : gensym("Untitled"));
        break;
    case Part::presentation:
    case Part::toolbarvisible:
        if (!(a = out_atoms(argc, argv, 1))) return VYR_ERR_GENERIC;
        atom_setlong(a, part_of(attr) == Part::presentation ? w->presentation : w->toolbarvisible);
        break;
    case Part::bgcolor:
        if (!(a = out_atoms(argc, argv, 4))) return VYR_ERR_GENERIC;
        atom_setfloat(&a[0], w->bgcolor.red);
        atom_setfloat(&a[1], w->bgcolor.green);
        atom_setfloat(&a[2], w->bgcolor.blue);
        atom_setfloat(&a[3], w->bgcolor.alpha);
        break;
    case Part::firstview:
        if (!(a = out_atoms(argc, argv, 1))) return VYR_ERR_GENERIC;
        // Null until the window has been opened.
        atom_setobj(a, w->view);
        break;
    }
    return VYR_ERR_NONE;
}

vyr_err set_part(vyr_object* p, void* attr, long argc, vyr_atom* argv) {
    WindowData* w = window_data(p);
    if (!w) return VYR_ERR_INVALID_PTR;
    if (argc < 1 || !argv) return VYR_ERR_GENERIC;
    switch (part_of(attr)) {
    case Part::defrect: {
        if (argc < 4 || !std::all_of(argv, argv + 4, number)) return VYR_ERR_GENERIC;
        double width = atom_getfloat(&argv[2]), height = atom_getfloat(&argv[3]);
        // The limits apply to the stored size as well, but a view that is already open keeps its
        // own size.
        constrain_size(*w, &width, &height);
        w->defrect = {atom_getfloat(&argv[0]), atom_getfloat(&argv[1]), width, height};
        break;
    }
    case Part::title: {
        // A title of several words arrives as several atoms.
        std::string text;
        for (long i = 0; i < argc; ++i)
            text += (i ? " " : "") + atom_text(argv[i]);
        w->title = gensym(text.c_str());
        break;
    }
    case Part::presentation:
    case Part::toolbarvisible:
        if (!number(argv[0])) return VYR_ERR_GENERIC;
        (part_of(attr) == Part::presentation ? w->presentation : w->toolbarvisible) =
            atom_getlong(&argv[0]) != 0 ? 1 : 0;
        break;
    case Part::bgcolor:
        // Only the atoms that are used need to be numbers; a fifth is not looked at. Three values
        // give an opaque colour: 0.2 1.5 -1 is stored as 0.2, 1, 0 with alpha 1.
        if (argc < 3 || !std::all_of(argv, argv + std::min(argc, 4L), number))
            return VYR_ERR_GENERIC;
        w->bgcolor = {std::clamp(atom_getfloat(&argv[0]), 0.0, 1.0),
                      std::clamp(atom_getfloat(&argv[1]), 0.0, 1.0),
                      std::clamp(atom_getfloat(&argv[2]), 0.0, 1.0),
                      argc >= 4 ? std::clamp(atom_getfloat(&argv[3]), 0.0, 1.0) : 1.0};
        break;
    case Part::firstview:
        return VYR_ERR_GENERIC; // the host makes the view
    }
    return VYR_ERR_NONE;
}

// "front": opens the window (making its view at the size of defrect) and brings it to the
// front.
void patcher_front(vyr_object* p) {
    WindowData* w = window_data(p);
    if (!w) return;
    // A second "front" finds the view and keeps its present size; defrect matters only when the
    // view is made.
    if (!w->view) {
        double width = w->defrect.width, height = w->defrect.height;
        // Works on copies, so defrect keeps the size asked for even when limits set after it make
        // the window smaller or larger.
        constrain_size(*w, &width, &height);
        w->view = view_new(p, {0, 0, width, height});
        if (!w->view) {
            object_error(p, "cannot open a window");
            return;
        }
    }
    bring_to_front(p);
}

// "window constrain MINW MINH MAXW MAXH": the sizes the window may take.
void patcher_window(vyr_object* p, vyr_symbol*, long argc, vyr_atom* argv) {
    WindowData* w = window_data(p);
    if (!w) return;
    if (argc < 1 || !argv || argv[0].a_type != VYR_A_SYM) {
        object_error(p, "window: needs a setting");
        return;
    }
    vyr_symbol* setting = argv[0].a_w.w_sym;
    if (setting != gensym("constrain")) {
        object_error(p, "window: unknown setting %s", setting->s_name);
        return;
    }
    if (argc < 5 || !std::all_of(argv + 1, argv + 5, number)) {
        object_error(p, "window: constrain needs four numbers");
        return;
    }
    // Negative numbers become 0 before the comparison, so "constrain -50 0 400 300" is accepted
    // with a minimum width of 0. The record is written only after every check has passed; a
    // refused message leaves the old limits.
    double v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = std::max(0.0, atom_getfloat(&argv[i + 1]));
    // constrain_size relies on this: std::clamp needs a minimum that does not exceed its maximum.
    if (v[0] > v[2] || v[1] > v[3]) {
        object_error(p, "window: constrain: the minimum exceeds the maximum");
        return;
    }
    w->min_width = v[0];
    w->min_height = v[1];
    w->max_width = v[2];
    w->max_height = v[3];
    // An open window takes the new limits at once.
    if (w->view) {
        // Asks for the size it already has, so that only the new limits can change it. This has to
        // come after the limits are stored.
        const vyr_rect r = view_rect(w->view);
        resize(p, r.width, r.height);
    }
}

// The offset is 0 because get_part and set_part find the value through the attribute's name, not
// at a place in the patcher's memory. A new part therefore needs its name in part_of too.
void add_part(vyr_class* c, const char* name, const char* type, long size, long flags = 0) {
    void* attr = size > 1 ? attr_offset_array_new(name, gensym(type), size, flags,
                                                  as_method(get_part), as_method(set_part), 0, 0)
                          : attr_offset_new(name, gensym(type), flags, as_method(get_part),
                                            as_method(set_part), 0);
    class_addattr(c, attr);
}

} // namespace

// Gives the box only while it is the same object in the same patcher. The serial tells it from a
// newer object that was given the same address.
vyr_object* BoxRef::get(vyr_object* patcher) const {
    // Liveness first: a freed box's record must not be read.
    if (!box || !object_is_live(box) || object_serial(box) != serial) return nullptr;
    return box_patcher(box) == patcher ? box : nullptr;
}

WindowData::~WindowData() {
    forget_window(patcher);
    // Closing the window frees its view; its listeners hear of it.
    if (view) object_free(std::exchange(view, nullptr));
}

WindowData* find_window_data(vyr_object* patcher) {
    if (!is_patcher(patcher)) return nullptr;
    // The key's address identifies the extension; its value is never used.
    return static_cast<WindowData*>(object_extension(patcher, &window_data_key));
}

WindowData* window_data(vyr_object* patcher) {
    if (!is_patcher(patcher)) return nullptr;
    if (auto* w = find_window_data(patcher)) return w;
    auto data = std::make_unique<WindowData>();
    data->patcher = patcher;
    jcolor_getcolor(gensym("patcher_background"), &data->bgcolor);
    // The plain pointer is taken before the move, which leaves data empty; the patcher's extension
    // owns the record from then on.
    WindowData* w = data.get();
    object_set_extension(patcher, &window_data_key, std::move(data));
    return w;
}

void constrain_size(const WindowData& w, double* width, double* height) {
    // Replaced before clamping, because NaN compares false with both limits and std::clamp would
    // let it through.
    if (!std::isfinite(*width)) *width = w.min_width;
    if (!std::isfinite(*height)) *height = w.min_height;
    *width = std::clamp(*width, w.min_width, w.max_width);
    *height = std::clamp(*height, w.min_height, w.max_height);
}

std::optional<vyr_rect> window_rect(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return std::nullopt;
    return view_rect(w->view);
}

vyr_rect window_defrect(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    return w ? w->defrect : vyr_rect{};
}

std::array<double, 4> window_limits(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    // Stands in for a patcher that has no record, without making one.
    if (!w) return {0, 0, 16384, 16384};
    return {w->min_width, w->min_height, w->max_width, w->max_height};
}

std::string window_title(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    return w && w->title ? w->title->s_name : "";
}

void open_to_fit(vyr_object* patcher) {
    WindowData* w = window_data(patcher);
    if (!w) return;
    if (!w->view) {
        constexpr double margin = 20, min_width = 400, min_height = 300;
        // Starts from the smallest size and grows to the right and bottom edges of the boxes: one
        // at x 500 with width 100 gives 620, and one ending at 2000 is cut to 1600. Boxes without
        // a place are passed over.
        double right = min_width, bottom = min_height;
        for (vyr_object* b : patcher_boxes(patcher))
            if (std::optional<vyr_rect> r = box::place_of(b)) {
                right = std::max(right, r->x + r->width + margin);
                bottom = std::max(bottom, r->y + r->height + margin);
            }
        // Only the size is replaced; the x and y of defrect stay. patcher_front reads this size
        // next, so it has to be set before that call.
        w->defrect.width = std::min(right, 1600.0);
        w->defrect.height = std::min(bottom, 1000.0);
    }
    patcher_front(patcher);
}

vyr_object* window_view(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    return w ? w->view : nullptr;
}

void install() {
    // The static's initializer runs once, even if several threads arrive together; later calls
    // find it done.
    static const bool installed = [] {
        // view_new allocates from this class, so it is registered before "front" can be received.
        register_view_class();
        boxes::register_standard_boxes();
        vyr_class* c = patcher_class();
        add_part(c, "defrect", "float64", 4);
        add_part(c, "title", "symbol", 1);
        add_part(c, "presentation", "char", 1);
        add_part(c, "toolbarvisible", "char", 1);
        add_part(c, "bgcolor", "float64", 4);
        add_part(c, "firstview", "object", 1, VYR_ATTR_SET_OPAQUE_USER);
        class_addmethod(c, as_method(patcher_front), "front", VYR_A_NOTHING, 0);
        class_addmethod(c, as_method(patcher_window), "window", VYR_A_GIMME, 0);
        return true;
    }();
    (void)installed;
}

} // namespace vyr::window

extern "C" VYR_EXPORT vyr_object* jpatcher_get_firstview(vyr_object* p) {
    return vyr::window::window_view(p);
}

// A box's id is its name in the patcher (newobject_sprintf names boxes by their "@id").
extern "C" VYR_EXPORT vyr_object* jpatcher_get_object_byid(vyr_object* p, vyr_symbol* id) {
    return id ? vyr::patcher_find_box(p, id) : nullptr;
}
