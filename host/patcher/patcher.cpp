// Patchers: host objects of class "patcher" that hold boxes in creation order, each under a
// unique name. Freeing a patcher frees its boxes, newest first.
#include "patcher/patcher.h"
#include "box_layer/box_data.h"
#include "core/host_state.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <new>
#include <optional>

namespace vyr {

namespace {

struct BoxEntry {
    vyr_object* box;
    vyr_symbol* name;
};

// Three views of the same entries: the list keeps creation order, and the maps find an entry by
// name or by box. The maps can hold list iterators because these stay valid while other entries
// come and go. add_entry and patcher_forget change all three together.
struct Boxes {
    std::list<BoxEntry> order;
    std::unordered_map<vyr_symbol*, std::list<BoxEntry>::iterator> by_name;
    std::unordered_map<vyr_object*, std::list<BoxEntry>::iterator> by_box;
    // Only goes up, so fresh_name does not hand out a number twice in one patcher, even after its
    // box is freed.
    unsigned long next_id = 0;
};

// The object header must stay first, because as_patcher casts between the two pointer types. The
// record comes from object_alloc, so Boxes hangs on a plain pointer that patcher_new fills and
// patcher_free deletes.
struct Patcher {
    vyr_object ob;
    Boxes* boxes;
    vyr_long locked;
    char enablehscroll;
    char enablevscroll;
};

// Null for a null pointer or an object of another class, which lets the public calls below take
// any live object and refuse the wrong ones.
Patcher* as_patcher(vyr_object* p) {
    return p && p->o_class == patcher_class() ? reinterpret_cast<Patcher*>(p) : nullptr;
}

void* patcher_new(vyr_symbol* /*classname*/, long argc, vyr_atom* argv) {
    auto* x = static_cast<Patcher*>(object_alloc(patcher_class()));
    if (!x) return nullptr;
    x->boxes = std::make_unique<Boxes>().release();
    x->enablehscroll = 1;
    x->enablevscroll = 1;
    // Runs after the defaults are set, so attributes given in the dictionary win over them.
    if (vyr_dictionary* d = object_dictionaryarg(argc, argv)) attr_dictionary_process(x, d);
    return x;
}

void patcher_free(Patcher* x) {
    // The boxes go while the tables still exist, because freeing each one looks up its entry
    // there. With the pointer then null, a later patcher_clear or patcher_forget on this patcher
    // leaves the tables alone.
    patcher_clear(&x->ob);
    std::unique_ptr<Boxes> owned(x->boxes);
    x->boxes = nullptr;
}

// "window": the window configuration ("constrain W H W H", "flags ...") is kept by the
// window layer; a headless patcher accepts it.
void patcher_window(Patcher*, vyr_symbol*, long, vyr_atom*) {}

void patcher_front(Patcher*) {}

// The caller has checked that the name is free and that the box is in no patcher. A taken name
// would have its by_name entry overwritten here, leaving the older box in the list but not
// findable.
void add_entry(Patcher* p, vyr_object* box, vyr_symbol* name) {
    Boxes& b = *p->boxes;
    auto it = b.order.insert(b.order.end(), BoxEntry{box, name});
    try {
        b.by_name[name] = it;
        b.by_box[box] = it;
    } catch (const std::bad_alloc&) {
        // All or nothing: an entry the box does not know of would outlive it.
        b.by_name.erase(name);
        b.order.erase(it);
        throw;
    }
    // The box learns of its patcher only once all three tables hold it. After a throw above it
    // still has no patcher, so patcher_forget has nothing to do when it is freed.
    box->o_state->patcher = &p->ob;
    box->o_state->box_name = name;
    if (box->o_class && (box->o_class->flags & VYR_CLASS_FLAG_BOX))
        reinterpret_cast<vyr_box*>(box)->b_patcher = p;
}

// Skips names that a caller already chose: with next_id 0 and "obj-1" in use, the first turn finds
// it taken and the second returns "obj-2".
vyr_symbol* fresh_name(Boxes& b) {
    for (;;) {
        vyr_symbol* s = gensym(("obj-" + std::to_string(++b.next_id)).c_str());
        if (!b.by_name.count(s)) return s;
    }
}

} // namespace

vyr_class* patcher_class() {
    static vyr_class* c = [] {
        vyr_class* k =
            class_new("patcher", vyr::as_method(patcher_new), vyr::as_method(patcher_free),
                      sizeof(Patcher), nullptr, VYR_A_GIMME, 0);
        class_addmethod(k, vyr::as_method(patcher_window), "window", VYR_A_GIMME, 0);
        class_addmethod(k, vyr::as_method(patcher_front), "front", 0);
        class_register(common().s_nobox, k);
        return k;
    }();
    return c;
}

// Takes offsets because the Patcher record is private to this file.
void patcher_attributes_init(vyr_class* c, long locked_offset, long hscroll_offset,
                             long vscroll_offset);

vyr_object* patcher_make_top() {
    static bool attributes_added = [] {
        patcher_attributes_init(patcher_class(), offsetof(Patcher, locked),
                                offsetof(Patcher, enablehscroll), offsetof(Patcher, enablevscroll));
        return true;
    }();
    (void)attributes_added;
    return static_cast<vyr_object*>(
        object_new_typed(common().s_nobox, common().s_patcher, 0, nullptr));
}

// A stack, since a constructor may itself create boxes, perhaps in another patcher. The innermost
// patcher is the answer, and the outer one shows again after the pop.
vyr_object* patcher_under_construction() {
    HostState& h = host_state();
    return h.constructing.empty() ? nullptr : h.constructing.back();
}

// Everything that can be refused by name or class is checked before the constructor runs, so those
// failures leave nothing to undo. After that the order is: build the arguments, construct, enter
// the box in the tables, place it.
Result<vyr_object*> patcher_create_box(vyr_object* patcher, vyr_symbol* name, vyr_symbol* classname,
                                       std::span<const vyr_atom> args) {
    Patcher* p = as_patcher(patcher);
    if (!p) return fail("not a patcher");
    if (!name || !*name->s_name) return fail("a box needs a name");
    if (p->boxes->by_name.count(name))
        return fail(std::string(name->s_name) + ": name already used");
    vyr_class* c = class_findbyname(nullptr, classname);
    if (!c || !c->newfn) return fail(std::string(classname->s_name) + ": no such class");
    std::vector<vyr_atom> atoms(args.begin(), args.end());
    // An object without a painting box of its own does not know patching_rect: the host takes
    // it out of the arguments and keeps the place itself.
    const bool painting_box = (c->flags & VYR_CLASS_FLAG_BOX) != 0;
    std::optional<vyr_rect> given;
    if (!painting_box) given = box::take_patching_rect(atoms);
    // Searches the original args, since take_patching_rect works on the copy. For a painting box
    // `given` stays empty, and this search alone tells that a place was named.
    const bool has_rect = given || std::any_of(args.begin(), args.end(), [](const vyr_atom& a) {
                              return a.a_type == VYR_A_SYM && a.a_w.w_sym == sym("@patching_rect");
                          });
    // Counted before the dictionary atom is added, so that box_args leaves it out; the dictionary
    // is freed below and a saved atom would point at nothing. With three atoms left, the
    // constructor gets four and three are saved.
    const size_t own_args = atoms.size();
    vyr_dictionary* d = nullptr;
    if ((c->flags & VYR_CLASS_FLAG_NEWDICTIONARY)) {
        // A dictionary constructor takes its "@attr" arguments as one dictionary atom.
        d = dictionary_new();
        attr_args_dictionary(d, static_cast<short>(atoms.size()), atoms.data());
        vyr_atom da;
        atom_setobj(&da, d);
        atoms.push_back(da);
    }
    HostState& h = host_state();
    h.constructing.push_back(patcher);
    vyr_object* box = nullptr;
    bool no_memory = false;
    // Memory failure is caught here rather than passed on, so that the pop and the freeing of the
    // dictionary below happen either way.
    try {
        box = static_cast<vyr_object*>(object_new_typed(c->name_space, classname,
                                                        static_cast<long>(atoms.size()),
                                                        atoms.empty() ? nullptr : atoms.data()));
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    h.constructing.pop_back();
    if (d) object_free(d);
    if (no_memory) return fail(std::string(classname->s_name) + ": out of memory: no box made");
    if (!box) return fail(std::string(classname->s_name) + ": could not create the box");
    try {
        add_entry(p, box, name);
        if (box->o_state)
            box->o_state->box_args.assign(atoms.begin(),
                                          atoms.begin() + static_cast<long>(own_args));
        if (given) {
            // A width or height of zero or less means "not given" and is filled in separately:
            // width 0 with height 30 gets the text width and keeps 30.
            vyr_rect r = *given;
            if (r.width <= 0) r.width = box::text_box_width(box);
            if (r.height <= 0) r.height = box::text_box_height;
            box::set_place(box, r);
        } else if (!has_rect && patcher == h.top_patcher) {
            // Boxes made without a place stand in the order made, top to bottom.
            box::place_below_others(patcher, box);
        }
    } catch (const std::bad_alloc&) {
        // A box the patcher cannot hold and place is not kept.
        object_free(box);
        return fail(std::string(classname->s_name) + ": out of memory: no box made");
    }
    return box;
}

Result<void> patcher_adopt_box(vyr_object* patcher, vyr_object* box, vyr_symbol* name) {
    Patcher* p = as_patcher(patcher);
    if (!p) return fail("not a patcher");
    if (!box || !box->o_state) return fail("not an object");
    // Adopting a box again into the same patcher succeeds and keeps its present name; the name
    // passed in is ignored.
    if (box->o_state->patcher == patcher) return {};
    if (box->o_state->patcher) return fail("the box is in another patcher");
    if (!name || !*name->s_name) name = fresh_name(*p->boxes);
    if (p->boxes->by_name.count(name))
        return fail(std::string(name->s_name) + ": name already used");
    add_entry(p, box, name);
    return {};
}

vyr_object* patcher_find_box(vyr_object* patcher, vyr_symbol* name) {
    Patcher* p = as_patcher(patcher);
    if (!p) return nullptr;
    auto it = p->boxes->by_name.find(name);
    return it == p->boxes->by_name.end() ? nullptr : it->second->box;
}

// Returns a copy, so the caller may add or free boxes while walking it. A box freed meanwhile
// leaves a dangling pointer in that copy.
std::vector<vyr_object*> patcher_boxes(vyr_object* patcher) {
    std::vector<vyr_object*> out;
    if (Patcher* p = as_patcher(patcher))
        for (const BoxEntry& e : p->boxes->order)
            out.push_back(e.box);
    return out;
}

vyr_object* box_patcher(vyr_object* x) {
    vyr_object_state* st = state_of(x);
    return st ? st->patcher : nullptr;
}

vyr_symbol* box_name(vyr_object* x) {
    vyr_object_state* st = state_of(x);
    return st ? st->box_name : nullptr;
}

void patcher_clear(vyr_object* patcher) {
    Patcher* p = as_patcher(patcher);
    if (!p || !p->boxes) return;
    // Each free removes its entry (patcher_forget); a destructor may free other boxes too.
    while (!p->boxes->order.empty()) {
        // The last entry is read afresh on each turn, because one free may have taken several
        // boxes out of the list.
        vyr_object* box = p->boxes->order.back().box;
        // A box already on its way out (its destructor cleared the patcher) just leaves.
        if (box->o_state->freeing || object_free(box) != VYR_ERR_NONE) patcher_forget(box);
    }
}

// Does nothing for a box that is in no patcher, so it may be called twice for one box, as when
// patcher_clear drops a box whose own freeing is still under way.
void patcher_forget(vyr_object* x) {
    vyr_object_state* st = x->o_state;
    if (!st || !st->patcher) return;
    Patcher* p = as_patcher(st->patcher);
    if (p && p->boxes) {
        auto it = p->boxes->by_box.find(x);
        if (it != p->boxes->by_box.end()) {
            // The order matters: the name is read from the list entry, so that entry goes second,
            // and `it` supplies the list iterator, so the by_box entry goes last.
            p->boxes->by_name.erase(it->second->name);
            p->boxes->order.erase(it->second);
            p->boxes->by_box.erase(it);
        }
    }
    st->patcher = nullptr;
    st->box_name = nullptr;
}

} // namespace vyr
