// Byte writers shared by the benchmarks that make MIDI files of their own.
#pragma once

#include <cstdint>
#include <vector>

// A variable-length quantity, most significant group first.
inline void put_vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[5];
    int n = 0;
    do {
        b[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n--)
        out.push_back(uint8_t(b[n] | (n ? 0x80 : 0)));
}

// A big-endian 32-bit number, as in chunk headers.
inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
