// Boxes made from text: "@vyrclass CLASS @id ID @attr values..." into a patcher.
#include "box_layer/box_data.h"
#include "core/state.h"

#include <cstdarg>
#include <vector>

namespace vyr::box {
namespace {

struct Template {
    vyr_symbol* classname = nullptr;
    vyr_symbol* id = nullptr;
    std::vector<vyr_atom> attributes; // the "@attr values" pairs for the box
};

// Splits the text's atoms into the two keys that only the host reads and the rest.
Template read_template(const std::vector<vyr_atom>& atoms) {
    static vyr_symbol* const s_at_class = sym("@vyrclass");
    static vyr_symbol* const s_at_id = sym("@id");
    Template t;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const vyr_atom& a = atoms[i];
        const bool host_key =
            a.a_type == VYR_A_SYM && (a.a_w.w_sym == s_at_class || a.a_w.w_sym == s_at_id);
        if (!host_key) {
            t.attributes.push_back(a);
            continue;
        }
        vyr_symbol*& slot = a.a_w.w_sym == s_at_class ? t.classname : t.id;
        if (i + 1 < atoms.size() && atoms[i + 1].a_type == VYR_A_SYM) slot = atoms[++i].a_w.w_sym;
    }
    return t;
}

} // namespace

vyr_object* newobject_from_text(vyr_object* patcher, const std::string& text) {
    if (!patcher) {
        error("newobject: no patcher");
        return nullptr;
    }
    Template t = read_template(parse_atoms(text));
    if (!t.classname) {
        error("newobject: no @vyrclass in \"%s\"", text.c_str());
        return nullptr;
    }
    // A box without an id still needs a name in its patcher; it gets one no one has used.
    vyr_symbol* name = t.id ? t.id : symbol_unique();
    Result<vyr_object*> box = patcher_create_box(patcher, name, t.classname, t.attributes);
    if (!box) {
        error("newobject: %s", box.error().c_str());
        return nullptr;
    }
    return *box;
}

} // namespace vyr::box

extern "C" VYR_EXPORT void* newobject_sprintf(vyr_object* p, const char* fmt, ...) {
    if (!fmt) return nullptr;
    va_list ap;
    va_start(ap, fmt);
    std::string text = vyr::vformat(fmt, ap);
    va_end(ap);
    return vyr::box::newobject_from_text(p, text);
}
