// Loading and saving patch files.
#include "files/patcher_file.h"
#include "files/binbuf_eval.h"
#include "files/files_state.h"

#include "core/state.h"

#include <cstdio>
#include <filesystem>
#include <set>

namespace vyr::files {

namespace {

vyr_symbol* sym_at(const message& m, size_t k) {
    return k < m.size() && m[k].a_type == VYR_A_SYM ? m[k].a_w.w_sym : nullptr;
}

bool is_header(const message& m) {
    return m.size() == 3 && sym_at(m, 0) == gensym("#P") && sym_at(m, 1) == gensym("vyrpatch") &&
           m[2].a_type == VYR_A_LONG && m[2].a_w.w_long == 1;
}

vyr_atom sym_atom(vyr_symbol* s) {
    vyr_atom a{};
    atom_setsym(&a, s);
    return a;
}

vyr_atom long_atom(vyr_long n) {
    vyr_atom a{};
    atom_setlong(&a, n);
    return a;
}

bool connect_line(const message& m, vyr_object* patcher, const std::string& where) {
    vyr_symbol* from = sym_at(m, 2);
    vyr_symbol* to = sym_at(m, 4);
    if (m.size() != 6 || !from || !to || m[3].a_type != VYR_A_LONG || m[5].a_type != VYR_A_LONG) {
        error("%s: a connection is \"#P connect NAME OUTLET NAME INLET\"", where.c_str());
        return false;
    }
    vyr_object* a = patcher_find_box(patcher, from);
    vyr_object* b = patcher_find_box(patcher, to);
    if (!a || !b) {
        error("%s: no box named %s", where.c_str(), (!a ? from : to)->s_name);
        return false;
    }
    std::string why = patcher_connect(a, long(m[3].a_w.w_long), b, long(m[5].a_w.w_long));
    if (!why.empty()) {
        error("%s: %s", where.c_str(), why.c_str());
        return false;
    }
    return true;
}

// The host's own lines for a box that has no "save": class, arguments, saved attributes.
bool saved_attribute(void* attr) {
    long n = 0;
    const vyr_atom* flag = attr_property(attr, gensym("save"), &n);
    return flag && n > 0 && atom_getlong(flag) != 0;
}

bool is_attribute_word(const vyr_atom& a) {
    return a.a_type == VYR_A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

// The host's own lines for a box that has no "save": class, arguments, saved attributes. Of
// the "@name values" pairs among the arguments, those of saved attributes are left out (their
// current values follow), so that saving a loaded patch gives the same lines again.
void default_box_lines(vyr_object* box, std::vector<message>& out) {
    message m{sym_atom(gensym("#N")), sym_atom(object_classname(box))};
    std::vector<void*> attrs = class_attributes(box->o_class);
    auto saved_by_name = [&](vyr_symbol* word) {
        for (void* attr : attrs)
            if (std::string("@") + attr_name(attr)->s_name == word->s_name)
                return saved_attribute(attr);
        return false;
    };
    if (vyr_object_state* st = state_of(box)) {
        bool skipping = false;
        for (const vyr_atom& a : st->box_args) {
            if (is_attribute_word(a)) skipping = saved_by_name(a.a_w.w_sym);
            if (!skipping) m.push_back(a);
        }
    }
    for (void* attr : attrs) {
        if (!saved_attribute(attr)) continue;
        m.push_back(sym_atom(gensym(("@" + std::string(attr_name(attr)->s_name)).c_str())));
        std::vector<vyr_atom> value = attr_get(box, attr);
        m.insert(m.end(), value.begin(), value.end());
    }
    out.push_back(std::move(m));
}

// What an "#X" line of a patch may carry to a box: the selectors that a box of its class puts
// into its own saved lines, and numbers (the event lines of a saved state). A patch restores
// state this way and never runs another message (a file command, say) in a box.
struct saved_vocabulary {
    std::set<vyr_symbol*> selectors;
    bool numbers = false;
};

saved_vocabulary vocabulary_of(vyr_object* box) {
    saved_vocabulary v;
    vyr_symbol* s_save = common_symbols_gettable()->s_save;
    if (!object_hasmethod(box, s_save)) return v;
    v.numbers = true;
    vyr_binbuf* b = binbuf_new();
    if (!b) return v;
    using save_fn = void (*)(void*, vyr_binbuf*);
    if (vyr_method m = object_method_direct_getmethod(box, s_save)) method_cast<save_fn>(m)(box, b);
    for (const message& line : binbuf_messages(b))
        if (sym_at(line, 0) == gensym("#X"))
            if (vyr_symbol* selector = sym_at(line, 1)) v.selectors.insert(selector);
    freeobject(reinterpret_cast<vyr_object*>(b));
    return v;
}

bool restores_state(const saved_vocabulary& v, const message& line) {
    if (line.size() < 2) return false;
    if (line[1].a_type == VYR_A_LONG || line[1].a_type == VYR_A_FLOAT) return v.numbers;
    vyr_symbol* selector = sym_at(line, 1);
    return selector && v.selectors.count(selector) != 0;
}

} // namespace

std::string load_patch(const std::string& path, vyr_object* patcher) {
    if (!patcher) patcher = Host::current().top_patcher();
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return "can't open patch " + path;
    std::vector<message> lines;
    std::string why;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!messages_from_text(text, lines, &why)) return path + ": not a patch (" + why + ")";
    if (lines.empty() || !is_header(lines.front()))
        return path + ": not a patch (no \"#P vyrpatch 1\" header)";

    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(path, ec).parent_path();
    if (!ec) add_search_folder(dir.string());

    vyr_symbol* hash_n = gensym("#N");
    vyr_symbol* hash_x = gensym("#X");
    vyr_symbol* hash_p = gensym("#P");
    vyr_object* saved_x = hash_x->s_thing;
    vyr_object* current = nullptr; // the box whose saved lines follow
    saved_vocabulary vocabulary;
    for (size_t k = 1; k < lines.size(); ++k) {
        const message& m = lines[k];
        std::string where = path + ":" + std::to_string(k + 1);
        vyr_symbol* first = sym_at(m, 0);
        if (first == hash_n) {
            bool fresh = false;
            current = create_from_line(m, patcher, &fresh);
            vocabulary = current ? vocabulary_of(current) : saved_vocabulary{};
        } else if (first == hash_x) {
            if (!current || !object_is_live(current)) {
                error("%s: refused: no box for this line", where.c_str());
                continue;
            }
            // Only a box that saves lines of its own takes them back.
            if (!object_hasmethod(current, common_symbols_gettable()->s_save)) {
                error("%s: refused: box %s saves no lines of its own", where.c_str(),
                      box_name(current)->s_name);
                continue;
            }
            if (m.size() < 2) continue;
            if (!restores_state(vocabulary, m)) {
                error("%s: refused: not a line that a %s box saves", where.c_str(),
                      object_classname(current)->s_name);
                continue;
            }
            send_message(current, std::span<const vyr_atom>(m.data() + 1, m.size() - 1));
        } else if (first == hash_p && sym_at(m, 1) == gensym("connect")) {
            current = nullptr;
            connect_line(m, patcher, where);
        } else {
            current = nullptr;
            error("%s: refused: a patch holds boxes, their saved lines and connections only",
                  where.c_str());
        }
    }
    hash_x->s_thing = saved_x;
    return {};
}

std::string save_patch(const std::string& path, vyr_object* patcher) {
    if (!patcher) patcher = Host::current().top_patcher();
    std::vector<message> lines{
        {sym_atom(gensym("#P")), sym_atom(gensym("vyrpatch")), long_atom(1)}};
    vyr_symbol* s_save = common_symbols_gettable()->s_save;
    vyr_symbol* varname = gensym("@varname");
    std::vector<vyr_object*> boxes = patcher_boxes(patcher);
    for (vyr_object* box : boxes) {
        std::vector<message> block;
        if (object_hasmethod(box, s_save)) {
            vyr_binbuf* b = binbuf_new();
            if (!b) return "can't save " + path + ": out of memory";
            using save_fn = void (*)(void*, vyr_binbuf*);
            if (vyr_method m = object_method_direct_getmethod(box, s_save))
                method_cast<save_fn>(m)(box, b);
            block = binbuf_messages(b);
            freeobject(reinterpret_cast<vyr_object*>(b));
        } else {
            default_box_lines(box, block);
        }
        if (block.empty() || sym_at(block.front(), 0) != gensym("#N")) {
            error("--save: box %s: its saved lines do not start with \"#N\"; saved by class",
                  box_name(box)->s_name);
            block.clear();
            default_box_lines(box, block);
        }
        block.front().push_back(sym_atom(varname));
        block.front().push_back(sym_atom(box_name(box)));
        lines.insert(lines.end(), block.begin(), block.end());
    }
    for (vyr_object* box : boxes) {
        vyr_object_state* st = state_of(box);
        if (!st) continue;
        for (size_t k = 0; k < st->outlets.size(); ++k)
            for (const Connection& c : st->outlets[k]->connections)
                if (box_patcher(c.to) == patcher)
                    lines.push_back({sym_atom(gensym("#P")), sym_atom(gensym("connect")),
                                     sym_atom(box_name(box)), long_atom(vyr_long(k)),
                                     sym_atom(box_name(c.to)), long_atom(c.inlet)});
    }
    std::string text;
    if (!messages_to_text(lines, text)) return "can't save " + path + ": a box saved an object";
    // Written whole under a temporary name: a failed save keeps the patch that was there.
    if (!write_whole_file(path, text.data(), text.size())) return "can't save " + path;
    return {};
}

} // namespace vyr::files
