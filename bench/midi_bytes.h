// Byte writers shared by the benchmarks that make MIDI files of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

// A format 0 file of `notes` notes in the temporary folder, one every 24 ticks (125 ms), each
// 20 ticks long, at 96 ticks per quarter note, over four octaves. Returns its name there.
inline std::string write_steady_midi(long notes, const std::string& prefix) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                 0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    std::vector<uint8_t> track;
    for (long i = 0; i < notes; ++i) {
        const uint8_t pitch = static_cast<uint8_t>(40 + i % 48);
        track.insert(track.end(), {i ? uint8_t(4) : uint8_t(0), 0x90, pitch, 100});
        track.insert(track.end(), {20, 0x80, pitch, 0});
    }
    track.insert(track.end(), {0, 0xff, 0x2f, 0});
    put_u32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    const std::string name = prefix + std::to_string(notes) + ".mid";
    std::ofstream out(std::filesystem::temp_directory_path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return name;
}
