// Builders of Standard MIDI Files byte by byte, for tests that write the bytes inline.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using bytes = std::vector<uint8_t>;

// A chunk: its four-letter type, its length (the byte count unless given) and its bytes.
inline bytes chunk(const char* type, const bytes& body, long length = -1) {
    bytes out(type, type + 4);
    uint32_t n = length < 0 ? uint32_t(body.size()) : uint32_t(length);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(n >> s));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bytes track(const bytes& events) {
    return chunk("MTrk", events);
}

// A header of format, track count 1 and division, then the chunks.
inline bytes smf(int format, uint16_t division, std::initializer_list<bytes> chunks) {
    bytes out = chunk("MThd", {0, uint8_t(format), 0, uint8_t(chunks.size()),
                               uint8_t(division >> 8), uint8_t(division)});
    for (const bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline const bytes eot = {0x00, 0xFF, 0x2F, 0x00};

// A variable-length quantity: 7 bits a byte, the high bit set on all but the last.
inline bytes vlq(uint32_t v) {
    bytes out{uint8_t(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
    return out;
}

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Note messages with a one-byte delta of their own (channel from 0).
inline bytes on(uint32_t delta, int pitch, int vel = 100, int chan = 0) {
    return {uint8_t(delta), uint8_t(0x90 | chan), uint8_t(pitch), uint8_t(vel)};
}
inline bytes off(uint32_t delta, int pitch, int chan = 0) {
    return {uint8_t(delta), uint8_t(0x80 | chan), uint8_t(pitch), 0x40};
}
// A tempo event: microseconds a quarter.
inline bytes tempo(uint32_t delta, uint32_t micros) {
    return cat({vlq(delta),
                {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)}});
}
// A whole note on channel 1: its note-on after delta_on ticks, its note-off delta_off later.
inline bytes note(uint32_t delta_on, int pitch, uint32_t delta_off) {
    return cat(
        {vlq(delta_on), {0x90, uint8_t(pitch), 100}, vlq(delta_off), {0x80, uint8_t(pitch), 0}});
}
