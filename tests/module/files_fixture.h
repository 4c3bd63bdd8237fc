// A sequencer in a host whose default folder is a fresh directory, with helpers to build
// MIDI files byte by byte and to read back what the sequencer wrote.
#pragma once

#include "sequencer_fixture.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

class FilesTest : public SequencerTest {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        SequencerTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("scrivlet_files_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        h.host().set_default_folder(dir.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void put(const std::string& name, const bytes& b) {
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void put_text(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    bytes get(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(f), {});
    }
    std::string get_text(const std::string& name) {
        bytes b = get(name);
        return std::string(b.begin(), b.end());
    }
    // Sends a message, then runs the deferred work it queued (as vyr does after each send).
    void run(const std::string& message) {
        send(message);
        h.host().drain();
    }
    // Reads the bytes as a MIDI file through "read" and answers the console lines.
    std::vector<std::string> read_midi(const bytes& b, const std::string& args = "") {
        put("in.mid", b);
        h.take_console();
        run("read in.mid" + (args.empty() ? "" : " " + args));
        return h.take_console();
    }
};
