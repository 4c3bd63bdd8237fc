// The symbols that one read of a message list has interned, by their text. A file says the
// same few words on every line ("#X"), and each visit to the symbol table takes its lock and
// hashes a fresh copy of the word. Symbols live as long as the process, so a remembered one
// stays valid. One per read; not shared between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vyr/object.h>

namespace vyr::files {

class symbol_cache {
  public:
    // The symbol of `word`, which holds no zero byte (so that a symbol's name is exactly the
    // word it was made from).
    vyr_symbol* get(std::string_view word) {
        slot& s = slots_[slot_of(word)];
        if (!s.symbol || s.length != word.size() ||
            (!word.empty() && std::memcmp(s.symbol->s_name, word.data(), word.size()) != 0)) {
            s.symbol = gensym(std::string(word).c_str());
            s.length = word.size();
        }
        return s.symbol;
    }

  private:
    struct slot {
        vyr_symbol* symbol = nullptr;
        size_t length = 0;
    };
    static constexpr size_t slot_count = 64;
    static size_t slot_of(std::string_view w) {
        if (w.empty()) return 0;
        return (w.size() * 31 + size_t(uint8_t(w.front())) * 7 + uint8_t(w.back())) % slot_count;
    }
    std::array<slot, slot_count> slots_{};
};

} // namespace vyr::files
