// The host's setter for colour attributes: four doubles, red, green, blue and alpha.
#include "core/state.h"

#include <algorithm>
#include <cmath>

// Each part is clamped to 0..1; parts that are missing or not numbers keep their value, so
// "0.8 0.8 0.8" changes the colour and keeps its alpha.
extern "C" VYR_EXPORT vyr_err jgraphics_attr_setrgba(void* x, void* attr, long argc,
                                                     vyr_atom* argv) {
    auto* a = static_cast<vyr::Attribute*>(attr);
    if (!x || !a) return VYR_ERR_INVALID_PTR;
    double parts[4] = {0, 0, 0, 1};
    vyr_rgba* stored = nullptr;
    if (a->object_level) {
        for (size_t i = 0; i < 4 && i < a->value.size(); ++i)
            parts[i] = atom_getfloat(&a->value[i]);
    } else {
        stored = reinterpret_cast<vyr_rgba*>(static_cast<char*>(x) + a->offset);
        parts[0] = stored->red;
        parts[1] = stored->green;
        parts[2] = stored->blue;
        parts[3] = stored->alpha;
    }
    for (long i = 0; i < 4 && i < argc && argv; ++i) {
        const short type = argv[i].a_type;
        if (type != VYR_A_LONG && type != VYR_A_FLOAT) continue;
        const double v = atom_getfloat(&argv[i]);
        if (std::isfinite(v)) parts[i] = std::clamp(v, 0.0, 1.0);
    }
    if (stored) {
        *stored = vyr_rgba{parts[0], parts[1], parts[2], parts[3]};
    } else {
        a->value.resize(4);
        for (size_t i = 0; i < 4; ++i)
            atom_setfloat(&a->value[i], parts[i]);
    }
    return VYR_ERR_NONE;
}
