// The floor for reading a MIDI file: a flat parse of its bytes into an array of notes, with
// nothing else around it. It reads the whole file, walks its chunks, times each delta in
// milliseconds as the sequencer's reader does (tempo, carry of the fraction), and pairs each
// note-off with the oldest hanging note of its pitch. bench/compare sets the sequencer's read
// against it.
//
//     midi_bare_parse FILE     prints "SECONDS NOTES", the time of reading and parsing
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

struct note {
    int32_t time, pitch, velocity, duration, channel, track;
};

class parser {
  public:
    explicit parser(const std::vector<uint8_t>& bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // False when the file is not a MIDI file of format 0 or 1.
    bool parse(std::vector<note>& notes) {
        if (end_ - p_ < 14 || p_[0] != 'M' || p_[1] != 'T' || p_[2] != 'h' || p_[3] != 'd')
            return false;
        const uint32_t header = be(p_ + 4, 4);
        const uint32_t format = be(p_ + 8, 2), division = be(p_ + 12, 2);
        if (format > 1 || header < 6 || uint64_t(end_ - p_) < 8 + uint64_t(header)) return false;
        tpq_ = division & 0x8000 ? uint32_t(-int(int8_t(division >> 8))) * (division & 0xFF)
                                 : division;
        if (tpq_ < 1) tpq_ = 1;
        ticks_per_second_ = 2.0 * tpq_;
        p_ += 8 + header;
        int32_t track = 0;
        while (end_ - p_ >= 8) {
            const uint32_t length = be(p_ + 4, 4);
            const bool is_track = p_[0] == 'M' && p_[1] == 'T' && p_[2] == 'r' && p_[3] == 'k';
            p_ += 8;
            const uint8_t* chunk_end = uint64_t(end_ - p_) < length ? end_ : p_ + length;
            if (is_track) track_events(chunk_end, ++track, notes);
            p_ = chunk_end;
        }
        return true;
    }

  private:
    static uint32_t be(const uint8_t* q, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k)
            v = (v << 8) | q[k];
        return v;
    }
    uint32_t vlq(const uint8_t* stop) {
        uint32_t v = 0;
        while (p_ < stop) {
            const uint8_t b = *p_++;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    }
    void track_events(const uint8_t* stop, int32_t track, std::vector<note>& notes) {
        int64_t time = 0;
        double carry = 0;
        uint8_t status = 0;
        while (p_ < stop) {
            const double x = vlq(stop) * 1000.0 / ticks_per_second_ + carry;
            const auto ms = int64_t(x);
            carry = x - double(ms);
            time += ms;
            if (p_ >= stop) return;
            uint8_t b = *p_++;
            if (b == 0xF0 || b == 0xF7) {
                p_ += vlq(stop);
                continue;
            }
            if (b == 0xFF) {
                if (p_ >= stop) return;
                const uint8_t type = *p_++;
                const uint32_t n = vlq(stop);
                if (uint64_t(stop - p_) < n) return;
                if (type == 0x51 && n >= 3) {
                    const uint32_t micros = be(p_, 3);
                    uint32_t bpm = micros ? 60000000u / micros : 120;
                    if (bpm < 1) bpm = 120;
                    ticks_per_second_ = double(uint64_t(bpm) * tpq_ / 60);
                }
                p_ += n;
                if (type == 0x2F) return;
                continue;
            }
            uint8_t first;
            if (b & 0x80) {
                status = b;
                if (p_ >= stop) return;
                first = *p_++;
            } else {
                first = b;
            }
            const uint8_t kind = status & 0xF0;
            if (kind == 0xC0 || kind == 0xD0) continue;
            if (p_ >= stop) return;
            const uint8_t second = *p_++;
            if (kind == 0x90 && second) {
                hanging_[first & 0x7F].push_back(notes.size());
                notes.push_back({int32_t(time), first, second, -1, (status & 0x0F) + 1, track});
            } else if (kind == 0x80 || kind == 0x90) {
                auto& waiting = hanging_[first & 0x7F];
                if (waiting.empty()) continue;
                note& n = notes[waiting.front()];
                waiting.pop_front();
                n.duration = time > n.time ? int32_t(time - n.time) : 0;
            }
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint32_t tpq_ = 96;
    double ticks_per_second_ = 192;
    std::deque<size_t> hanging_[128];
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: midi_bare_parse FILE.mid\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    std::vector<note> notes;
    if (!parser(bytes).parse(notes)) {
        std::fprintf(stderr, "%s: not a MIDI file of format 0 or 1\n", argv[1]);
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f %zu\n", took.count(), notes.size());
    return 0;
}
