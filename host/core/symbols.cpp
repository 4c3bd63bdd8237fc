// Interned symbols and the host's common words. Symbols belong to the process and live forever.
#include "core/state.h"

#include <cstdio>

namespace vyr {

// Equal text yields the same vyr_symbol pointer, so names can be compared and used as map keys by
// address. gensym does the interning under symbols_mutex, and both symbol_unique and the table of
// common words get their symbols from it. The registry behind them is built by whichever thread
// asks first, while others wait for the static's initialisation to finish.
Registry& Registry::get() {
    // Made on first use and never destroyed: symbols and classes outlive every Host, and
    // modules keep pointers to them in their own globals until the process ends.
    static Registry* registry = [] {
        auto r = std::make_unique<Registry>();
        return r.release();
    }();
    return *registry;
}

} // namespace vyr

using vyr::Registry;

extern "C" VYR_EXPORT vyr_symbol* gensym(const char* name) {
    // Null and "" give the same symbol.
    if (!name) name = "";
    Registry& r = Registry::get();
    std::lock_guard lock(r.symbols_mutex);
    auto it = r.symbols.find(name);
    if (it != r.symbols.end()) return it->second.get();
    // s_name points into this string. Adding at the end of a deque does not move its elements, so
    // earlier names keep their addresses.
    const std::string& stored = r.names.emplace_back(name);
    auto s = std::make_unique<vyr_symbol>();
    s->s_name = stored.c_str();
    s->s_thing = nullptr;
    vyr_symbol* result = s.get();
    r.symbols.emplace(stored, std::move(s));
    return result;
}

extern "C" VYR_EXPORT vyr_symbol* symbol_unique(void) {
    Registry& r = Registry::get();
    for (;;) {
        // If "u1" is already interned, the first call finds it, goes round again and returns "u2".
        unsigned long n;
        {
            std::lock_guard lock(r.symbols_mutex);
            n = ++r.unique_counter;
        }
        char name[32];
        std::snprintf(name, sizeof name, "u%lu", n);
        bool exists;
        {
            // The lock ends with this block because gensym takes the same mutex, which is not
            // recursive; holding it across that call would deadlock.
            std::lock_guard lock(r.symbols_mutex);
            exists = r.symbols.count(name) != 0;
        }
        // A name someone already interned is not fresh; take the next number.
        if (!exists) return gensym(name);
    }
}

extern "C" VYR_EXPORT vyr_common_symbols* common_symbols_gettable(void) {
    // Filled once, on the first call; later calls only return the pointer. It points into the
    // registry, so it stays valid until the process ends.
    static vyr_common_symbols* table = [] {
        // A word added to the struct needs its own line below, or its field keeps the empty value
        // that common{} gave it.
        vyr_common_symbols& c = Registry::get().common;
        c.s_box = gensym("box");
        c.s_nobox = gensym("nobox");
        c.s_empty = gensym("");
        c.s_bang = gensym("bang");
        c.s_int = gensym("int");
        c.s_float = gensym("float");
        c.s_list = gensym("list");
        c.s_anything = gensym("anything");
        c.s_notify = gensym("notify");
        c.s_free = gensym("free");
        c.s_attr_modified = gensym("attr_modified");
        c.s_modified = gensym("modified");
        c.s_globalsymbol_binding = gensym("globalsymbol_binding");
        c.s_getname = gensym("getname");
        c.s_open = gensym("open");
        c.s_value = gensym("value");
        c.s_orientation = gensym("orientation");
        c.s_patching_rect = gensym("patching_rect");
        c.s_patcher = gensym("patcher");
        c.s_front = gensym("front");
        c.s_window = gensym("window");
        c.s_locked = gensym("locked");
        c.s_enablehscroll = gensym("enablehscroll");
        c.s_enablevscroll = gensym("enablevscroll");
        c.s_firstview = gensym("firstview");
        c.s_owner = gensym("owner");
        c.s_rect = gensym("rect");
        c.s_save = gensym("save");
        c.s_dblclick = gensym("dblclick");
        c.s_paint = gensym("paint");
        c.s_assist = gensym("assist");
        c.s_getvalueof = gensym("getvalueof");
        c.s_clear = gensym("clear");
        c.s_refresh = gensym("refresh");
        c.s_lockscroll = gensym("lockscroll");
        c.s_pianoroll_position = gensym("pianoroll_position");
        c.s_pianoroll_selection = gensym("pianoroll_selection");
        c.s_getcommandenabled = gensym("getcommandenabled");
        return &c;
    }();
    return table;
}
