// Reading a file takes memory in proportion to what the file holds, never to what it claims:
// lengths, counts, quantities and times are checked before use, and a reader always moves on.
#include "files_fixture.h"

#include "../../host/memory/fault_injection.h"

namespace {

// At most this many bytes held through the host per byte of the file, plus a fixed allowance.
constexpr long bytes_per_file_byte = 160;
constexpr long fixed_allowance = 1 << 18;

bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

} // namespace

class Limits : public FilesTest {
  protected:
    // Reads the file into the sequencer, answering the console and the most memory it held.
    std::pair<std::vector<std::string>, long> read_measured(const std::string& name,
                                                            const bytes& content) {
        put(name, content);
        h.take_console();
        vyr::faults::reset_peak();
        long before = vyr::faults::bytes_in_use();
        run("read " + name);
        return {h.take_console(), vyr::faults::peak_bytes() - before};
    }
};

TEST_F(Limits, ManyTinyNotesTakeMemoryInProportionToTheFile) {
    bytes body;
    const int notes = 20000;
    body.insert(body.end(), {0x00, 0x90, 40, 100});
    for (int k = 1; k < notes; ++k)
        body.insert(body.end(), {0x01, uint8_t(40 + k % 60), 100}); // running status
    body.insert(body.end(), eot.begin(), eot.end());
    bytes file = smf(0, 96, {track(body)});
    auto [lines, held] = read_measured("many.mid", file);
    EXPECT_TRUE(lines.empty()) << lines[0];
    EXPECT_EQ(events().size(), size_t(notes));
    EXPECT_LE(held, bytes_per_file_byte * long(file.size()) + fixed_allowance);
    RecordProperty("held_per_file_byte", std::to_string(held / long(file.size())));
}

TEST_F(Limits, LengthsCountsAndTimesBeyondTheFileAreRefusedWithoutTakingMemory) {
    record({"0 60 100 250 1 1 0 0"});
    struct claim {
        const char* what;
        bytes file;
        const char* name;
        std::vector<std::string> console;
    };
    const bytes note = {0x00, 0x90, 60, 100};
    const std::vector<claim> claims = {
        {"a system exclusive of 2^28 - 1 bytes",
         smf(0, 96, {track(cat({note, {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}}))}),
         "a.mid",
         {"scrivlet: error: a.mid: bad midi file"}},
        {"a meta event of a million bytes",
         smf(0, 96, {track(cat({note, {0x00, 0xFF, 0x01, 0xBD, 0x84, 0x40, 0x01}}))}),
         "b.mid",
         {"scrivlet: error: b.mid: bad midi file"}},
        {"a delta of 2^32 ticks",
         smf(0, 96, {track(cat({note, {0x90, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 0}}))}),
         "c.mid",
         {"scrivlet: fdt < 0... something's funky"}},
        {"a vendor chunk of 4 GiB",
         cat({smf(0, 96, {}), {'X', 'F', 'I', 'H'}, be32(0xFFFFFFFF), {1, 2, 3}}),
         "d.mid",
         {"scrivlet: error: d.mid: file ends early: 0 notes read"}},
        {"a header of 4 GiB",
         cat({{'M', 'T', 'h', 'd'}, be32(0xFFFFFFFF), {0, 0, 0, 1, 0, 96}}),
         "e.mid",
         {"scrivlet: error: e.mid: bad midi file"}},
        {"times past 2^31 ms",
         smf(0, 96,
             {track(cat(
                 {note,
                  {0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 1}}))}),
         "f.mid",
         {"scrivlet: error: f.mid: bad midi file"}},
        {"a binary message list claiming 2^32 - 1 messages",
         cat({{'v', 'y', 'r', 'b', 0, 1}, be32(0xFFFFFFFF), be32(3)}),
         "g.vyrb",
         {"scrivlet: error: can't read g.vyrb"}},
        {"a binary message list claiming a symbol of 4 GiB",
         cat({{'v', 'y', 'r', 'b', 0, 1}, be32(1), be32(1), {'s'}, be32(0xFFFFFFFF), {'#'}}),
         "h.vyrb",
         {"scrivlet: error: can't read h.vyrb"}},
    };
    for (const claim& c : claims) {
        auto [lines, held] = read_measured(c.name, c.file);
        EXPECT_EQ(lines, c.console) << c.what;
        EXPECT_LE(held, fixed_allowance) << c.what;
        // What was there is kept (a MIDI file replaced it with what it read before the claim).
        EXPECT_LE(events().size(), 2u) << c.what;
        EXPECT_EQ(events(), shared()) << c.what;
    }
}
