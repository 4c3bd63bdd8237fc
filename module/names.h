// Names a user gives (a sequencer's, a file's): one that holds a control character is refused,
// since a newline or a tab in it would be cut or split wherever the name is written as text.
#pragma once

#include <string_view>

inline bool holds_control_character(std::string_view name) {
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}
