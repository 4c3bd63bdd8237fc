// Loading and saving patch files.
#include "files/patcher_file.h"
#include "files/binbuf_eval.h"
#include "files/files_state.h"
#include "files/text_sink.h"

#include "box_layer/box_data.h"
#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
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

// A whole number is written as one (a place of 10 20 reads "10 20", not "10. 20.").
vyr_atom number_atom(double v) {
    vyr_atom a{};
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        atom_setlong(&a, static_cast<vyr_long>(v));
    else
        atom_setfloat(&a, v);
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
    Result<void> connected = patcher_connect(a, long(m[3].a_w.w_long), b, long(m[5].a_w.w_long));
    if (!connected) {
        error("%s: %s", where.c_str(), connected.error().c_str());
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
    // Freed on every way out. Without it no line could be told from another: the load stops.
    const std::unique_ptr<vyr_binbuf, void (*)(vyr_binbuf*)> b(
        binbuf_new(), [](vyr_binbuf* l) { freeobject(reinterpret_cast<vyr_object*>(l)); });
    if (!b) throw std::bad_alloc();
    using save_fn = void (*)(void*, vyr_binbuf*);
    if (vyr_method m = object_method_direct_getmethod(box, s_save))
        method_cast<save_fn>(m)(box, b.get());
    if (binbuf_lost_any(b.get())) throw std::bad_alloc();
    for (const message& line : binbuf_messages(b.get()))
        if (sym_at(line, 0) == gensym("#X"))
            if (vyr_symbol* selector = sym_at(line, 1)) v.selectors.insert(selector);
    return v;
}

bool restores_state(const saved_vocabulary& v, const message& line) {
    if (line.size() < 2) return false;
    if (line[1].a_type == VYR_A_LONG || line[1].a_type == VYR_A_FLOAT) return v.numbers;
    vyr_symbol* selector = sym_at(line, 1);
    return selector && v.selectors.count(selector) != 0;
}

// The box whose saved lines are being given, told when they begin and when they end
// ("savedlines"), so that it may gather what they make and finish it once. The end comes with
// the next line that is not one of them, the end of the file, or a load cut short.
class lines_given {
  public:
    lines_given() = default;
    lines_given(const lines_given&) = delete;
    lines_given& operator=(const lines_given&) = delete;
    ~lines_given() { end(); }

    void begin(vyr_object* box) {
        end();
        using lines_fn = void (*)(void*, long);
        vyr_method m = box ? object_method_direct_getmethod(box, gensym("savedlines")) : nullptr;
        if (!m) return;
        box_ = box;
        tell_ = method_cast<lines_fn>(m);
        tell_(box_, 1);
    }
    void end() {
        vyr_object* box = box_;
        box_ = nullptr;
        if (box && object_is_live(box)) tell_(box, 0);
    }

  private:
    vyr_object* box_ = nullptr;
    void (*tell_)(void*, long) = nullptr;
};

// The box whose saved lines follow. Whether it is still live is looked up again only once some
// object has ended since the last look: a long saved sequence asks at every line.
class current_box {
  public:
    vyr_object* get() const { return box_; }
    void set(vyr_object* box) {
        box_ = box;
        seen_ended_ = Registry::get().ended.load(std::memory_order_relaxed);
        live_ = box != nullptr;
    }
    bool live() {
        const uint64_t ended = Registry::get().ended.load(std::memory_order_relaxed);
        if (ended != seen_ended_) {
            seen_ended_ = ended;
            live_ = box_ && object_is_live(box_);
        }
        return live_;
    }

  private:
    vyr_object* box_ = nullptr;
    uint64_t seen_ended_ = 0;
    bool live_ = false;
};

std::string load_lines(const std::string& path, vyr_object* patcher) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return "can't open patch " + path;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (!text_is_well_formed(text, &why)) return path + ": not a patch (" + why + ")";
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(path, ec).parent_path();

    vyr_symbol* hash_n = gensym("#N");
    vyr_symbol* hash_x = gensym("#X");
    vyr_symbol* hash_p = gensym("#P");
    vyr_symbol* s_save = common_symbols_gettable()->s_save;
    vyr_object* saved_x = hash_x->s_thing;
    // "#X" is given back on every way out, a load that runs out of memory's too.
    struct give_back {
        vyr_symbol* s;
        vyr_object* was;
        ~give_back() { s->s_thing = was; }
    } const rebind{hash_x, saved_x};
    current_box box;            // the box whose saved lines follow
    bool current_saves = false; // it has a "save" of its own
    saved_vocabulary vocabulary;
    lines_given given;
    size_t k = 0; // the line's index in the file
    bool headed = false;
    // The lines are taken one at a time as they are parsed, so that a long saved sequence is
    // never held as a whole list beside the events it makes.
    each_text_message(text, [&](const message& m) {
        const size_t line = k++;
        if (line == 0) {
            headed = is_header(m);
            if (headed && !ec) add_search_folder(dir.string());
            return headed;
        }
        auto where = [&] { return path + ":" + std::to_string(line + 1); };
        vyr_symbol* first = sym_at(m, 0);
        if (first == hash_x) {
            vyr_object* current = box.get();
            if (!box.live()) {
                error("%s: refused: no box for this line", where().c_str());
                return true;
            }
            // Only a box that saves lines of its own takes them back.
            if (!current_saves) {
                error("%s: refused: box %s saves no lines of its own", where().c_str(),
                      box_name(current)->s_name);
                return true;
            }
            if (m.size() < 2) return true;
            // A comma would send what follows it as a message of its own.
            if (std::any_of(m.begin(), m.end(),
                            [](const vyr_atom& a) { return a.a_type == VYR_A_COMMA; })) {
                error("%s: refused: a saved line holds a comma", where().c_str());
                return true;
            }
            if (!restores_state(vocabulary, m)) {
                error("%s: refused: not a line that a %s box saves", where().c_str(),
                      object_classname(current)->s_name);
                return true;
            }
            send_message(current, std::span<const vyr_atom>(m.data() + 1, m.size() - 1));
        } else if (first == hash_n) {
            given.end();
            bool fresh = false;
            box.set(create_from_line(m, patcher, &fresh));
            vyr_object* current = box.get();
            current_saves = current && object_hasmethod(current, s_save);
            vocabulary = current ? vocabulary_of(current) : saved_vocabulary{};
            if (current_saves) given.begin(current);
        } else if (first == hash_p && sym_at(m, 1) == gensym("connect")) {
            given.end();
            box.set(nullptr);
            connect_line(m, patcher, where());
        } else {
            given.end();
            box.set(nullptr);
            error("%s: refused: a patch holds boxes, their saved lines and connections only",
                  where().c_str());
        }
        return true;
    });
    given.end();
    hash_x->s_thing = saved_x;
    if (!headed) return path + ": not a patch (no \"#P vyrpatch 1\" header)";
    return {};
}

} // namespace

std::string load_patch(const std::string& path, vyr_object* patcher) {
    if (!patcher) patcher = Host::current().top_patcher();
    try {
        return load_lines(path, patcher);
    } catch (const std::bad_alloc&) {
        // What was made stays, as after a refused line; the boxes said what they lost.
        return path + ": out of memory: the patch is loaded in part";
    }
}

namespace {

// Streams the patch out: a box's saved lines go to the file as the box makes them, so that
// saving a long sequence takes no memory of its own for its lines.
std::string save_streamed(const std::string& path, vyr_object* patcher, bool& out_of_memory) {
    const std::string failed = "can't save " + path;
    vyr_err err = 0;
    std::unique_ptr<text_sink> sink = text_sink::create(path, err);
    if (!sink) {
        out_of_memory = err == VYR_ERR_OUT_OF_MEM;
        return out_of_memory ? failed + ": out of memory" : failed;
    }
    const vyr_atom header[] = {sym_atom(gensym("#P")), sym_atom(gensym("vyrpatch")), long_atom(1)};
    sink->add(header);
    vyr_symbol* s_save = common_symbols_gettable()->s_save;
    vyr_symbol* hash_n = gensym("#N");
    vyr_symbol* varname = gensym("@varname");
    std::vector<vyr_object*> boxes = patcher_boxes(patcher);
    for (vyr_object* box : boxes) {
        // The first line names the box and says where it stands, as it stands now (not as it
        // was made).
        auto named = [&](std::vector<vyr_atom>& first) {
            first.push_back(sym_atom(varname));
            first.push_back(sym_atom(box_name(box)));
            if (std::optional<vyr_rect> r = box::place_of(box)) {
                box::take_patching_rect(first);
                first.push_back(sym_atom(gensym("@patching_rect")));
                for (double v : {r->x, r->y, r->width, r->height})
                    first.push_back(number_atom(v));
            }
        };
        sink->begin_block(hash_n, named);
        if (object_hasmethod(box, s_save)) {
            vyr_binbuf* b = binbuf_new_over(*sink);
            if (!b) {
                out_of_memory = true;
                return failed + ": out of memory";
            }
            using save_fn = void (*)(void*, vyr_binbuf*);
            if (vyr_method m = object_method_direct_getmethod(box, s_save))
                method_cast<save_fn>(m)(box, b);
            freeobject(reinterpret_cast<vyr_object*>(b));
            if (sink->end_block() || sink->error()) continue;
            error("--save: box %s: its saved lines do not start with \"#N\"; saved by class",
                  box_name(box)->s_name);
            sink->begin_block(hash_n, named);
        }
        std::vector<message> block;
        default_box_lines(box, block);
        for (const message& line : block)
            sink->add(line);
        sink->end_block();
    }
    for (vyr_object* box : boxes) {
        vyr_object_state* st = state_of(box);
        if (!st) continue;
        for (size_t k = 0; k < st->outlets.size(); ++k)
            for (const Connection& c : st->outlets[k]->connections)
                if (box_patcher(c.to) == patcher) {
                    const vyr_atom line[] = {sym_atom(gensym("#P")),   sym_atom(gensym("connect")),
                                             sym_atom(box_name(box)),  long_atom(vyr_long(k)),
                                             sym_atom(box_name(c.to)), long_atom(c.inlet)};
                    sink->add(line);
                }
    }
    // Written under a temporary name: a failed save keeps the patch that was there.
    const bool object = sink->held_an_object();
    err = sink->finish();
    if (!err) return {};
    out_of_memory = err == VYR_ERR_OUT_OF_MEM;
    if (out_of_memory) return failed + ": out of memory";
    return object ? failed + ": a box saved an object" : failed;
}

} // namespace

std::string save_patch(const std::string& path, vyr_object* patcher, bool* out_of_memory) {
    if (!patcher) patcher = Host::current().top_patcher();
    bool short_of_memory = false;
    std::string why;
    try {
        why = save_streamed(path, patcher, short_of_memory);
    } catch (const std::bad_alloc&) {
        short_of_memory = true;
        why = "can't save: out of memory";
    }
    if (out_of_memory) *out_of_memory = short_of_memory;
    return why;
}

} // namespace vyr::files
