// Registration of the host's standard boxes, once per process.
#include "standard_boxes/standard_boxes.h"

namespace vyr::boxes {

void register_standard_boxes() {
    static const bool registered = [] {
        register_message_class();
        register_number_class();
        register_flonum_class();
        register_panel_class();
        register_pianoroll_class();
        return true;
    }();
    (void)registered;
}

} // namespace vyr::boxes
