// The numbertoggle box: an on/off button that shows a number. A click flips `state`; the box
// sends nothing, listeners learn of the click through the attribute-change notification.
#pragma once

#include <cstdint>
#include <vyr/vyr.h>

struct numbertoggle_box {
    vyr_box header;
    void* outlet; // created, never sent through
    vyr_long number;
    vyr_long state; // 0 off, anything else on; as wide as the host's "long" attributes
    vyr_rgba color; // the bar shown while on
};

// Registers the numbertoggle class in the "box" namespace (called once by ext_main).
void numbertoggle_register_class();
