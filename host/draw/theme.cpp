// The host's look: its user-interface font, its named theme colours and its (headless, so
// untranslated) user-interface texts.
#include <cstring>
#include <vyr/vyr.h>

namespace {

struct named_color {
    const char* name;
    vyr_rgba color;
};

constexpr named_color theme_colors[] = {
    {"toolbar_background_active", {0.82, 0.82, 0.84, 1.0}},
    {"toolbar_background_inactive", {0.90, 0.90, 0.90, 1.0}},
    {"patcher_background", {0.93, 0.93, 0.93, 1.0}},
    {"text", {0.1, 0.1, 0.1, 1.0}},
};

constexpr vyr_rgba unknown_color = {0.5, 0.5, 0.5, 1.0};

} // namespace

extern "C" {

// DejaVu Sans is what the host's machines have (Debian fonts-dejavu-core).
const char* systemfontname(void) {
    return "DejaVu Sans";
}

void jcolor_getcolor(vyr_symbol* name, vyr_rgba* c) {
    if (!c) return;
    *c = unknown_color;
    if (!name || !name->s_name) return;
    for (const auto& entry : theme_colors)
        if (std::strcmp(entry.name, name->s_name) == 0) *c = entry.color;
}

vyr_symbol* gensym_tr(const char* text) {
    return gensym(text ? text : "");
}

} // extern "C"
