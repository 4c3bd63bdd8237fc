// The floor for reading a MIDI file: a flat parse of its bytes into an array of notes, with
// nothing else around it. It reads the whole file, walks its chunks, times each note in
// milliseconds from the whole file's tempo map (or its time code) as the sequencer's reader
// does, and pairs each note-off with the oldest hanging note of its channel and pitch.
// bench/compare sets the sequencer's read against it.
//
//     midi_bare_parse FILE     prints "SECONDS NOTES", the time of reading and parsing
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

struct note {
    int32_t time, pitch, velocity, duration, channel, track;
};

// A note while the file is parsed: its ticks, timed once the tempo map is known.
struct held {
    uint64_t on, off;
    int32_t pitch, velocity, channel, track;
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
        if (division & 0x8000) {
            // Time code: ticks a second, tempo aside (one segment of a fixed rate).
            const double per_second = double(-int(int8_t(division >> 8))) *
                                      double((division & 0xFF) ? (division & 0xFF) : 1);
            ms_per_tick_ = 1000.0 / per_second;
            time_code_ = true;
        } else {
            tpq_ = division ? division : 1;
        }
        p_ += 8 + header;
        int32_t track = 0;
        while (end_ - p_ >= 8) {
            const uint32_t length = be(p_ + 4, 4);
            const bool is_track = p_[0] == 'M' && p_[1] == 'T' && p_[2] == 'r' && p_[3] == 'k';
            p_ += 8;
            const uint8_t* chunk_end = uint64_t(end_ - p_) < length ? end_ : p_ + length;
            if (is_track) track_events(chunk_end, ++track);
            p_ = chunk_end;
        }
        time_notes(notes);
        return true;
    }

  private:
    static constexpr uint64_t hanging = UINT64_MAX;
    struct tempo {
        uint64_t tick;
        double micros, ms_before; // microseconds a quarter; the time at its tick
    };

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
    void track_events(const uint8_t* stop, int32_t track) {
        uint64_t tick = 0;
        uint8_t status = 0;
        while (p_ < stop) {
            tick += vlq(stop);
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
                if (type == 0x51 && n >= 3 && be(p_, 3))
                    tempi_.push_back({tick, double(be(p_, 3)), 0});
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
            // Paired by channel and pitch.
            auto& waiting = hanging_[size_t(status & 0x0F) << 7 | (first & 0x7F)];
            if (kind == 0x90 && second) {
                waiting.push_back(held_.size());
                held_.push_back({tick, hanging, first, second, (status & 0x0F) + 1, track});
            } else if (kind == 0x80 || kind == 0x90) {
                if (waiting.empty()) continue;
                held_[waiting.front()].off = tick;
                waiting.pop_front();
            }
        }
    }
    // The tempo map of every chunk, then each note's times from it.
    void time_notes(std::vector<note>& notes) {
        std::stable_sort(tempi_.begin(), tempi_.end(),
                         [](const tempo& a, const tempo& b) { return a.tick < b.tick; });
        tempi_.insert(tempi_.begin(), tempo{0, 500000, 0});
        for (size_t k = 1; k < tempi_.size(); ++k)
            tempi_[k].ms_before =
                tempi_[k - 1].ms_before +
                double(tempi_[k].tick - tempi_[k - 1].tick) * tempi_[k - 1].micros / 1000.0 / tpq_;
        auto ms = [&](uint64_t tick) {
            if (time_code_) return int32_t(double(tick) * ms_per_tick_);
            const auto after =
                std::upper_bound(tempi_.begin(), tempi_.end(), tick,
                                 [](uint64_t t, const tempo& s) { return t < s.tick; });
            const tempo& s = *(after - 1);
            return int32_t(s.ms_before + double(tick - s.tick) * s.micros / 1000.0 / tpq_);
        };
        notes.reserve(held_.size());
        for (const held& h : held_) {
            const int32_t on = ms(h.on);
            const int32_t off = h.off == hanging ? -1 : std::max(ms(h.off) - on, 0);
            notes.push_back({on, h.pitch, h.velocity, off, h.channel, h.track});
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint32_t tpq_ = 96;
    bool time_code_ = false;
    double ms_per_tick_ = 1;
    std::vector<tempo> tempi_;
    std::vector<held> held_;
    std::vector<std::deque<size_t>> hanging_ = std::vector<std::deque<size_t>>(16 * 128);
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
