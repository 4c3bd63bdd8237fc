// Replays every input that a fuzz target once failed on (fuzz/regressions/TARGET/) through
// the target's entry, so that the ordinary and sanitizer builds keep them fixed.
#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;

using entry = std::function<std::string(fuzz_entries::input)>;

// Each key is both a folder name under VYR_FUZZ_REGRESSIONS and the name a test hands to replay,
// which passes the bytes of that folder's files to the mapped entry; an empty string back means
// the input passed.
const std::map<std::string, entry>& entries() {
    static const std::map<std::string, entry> all{
        {"midi_read", fuzz_entries::read_midi},
        {"message_text", fuzz_entries::read_message_text},
        {"message_binary", fuzz_entries::read_message_binary},
        {"patch_load", fuzz_entries::load_patch},
        {"script_parser", fuzz_entries::parse_script},
    };
    return all;
}

std::vector<uint8_t> contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replay(const std::string& target) {
    fs::path dir = fs::path(VYR_FUZZ_REGRESSIONS) / target;
    // GTEST_SKIP returns from replay only; that ends the test as well because each test body is
    // this one call.
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no regressions for " << target;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir))
        if (f.is_regular_file() && f.path().filename() != "README") files.push_back(f.path());
    // Directory iteration order is unspecified and the entries share one host for the process, so
    // sorting keeps the replay order stable between runs.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::vector<uint8_t> bytes = contents(f);
        // A failed expectation does not stop the loop, so later files still run; at throws for a
        // target missing from the map.
        EXPECT_EQ(entries().at(target)(bytes), "") << f.filename();
    }
}

} // namespace

TEST(FuzzRegressions, MidiFilesReadCleanly) {
    replay("midi_read");
}
TEST(FuzzRegressions, MessageTextFilesReadAndRoundTrip) {
    replay("message_text");
}
TEST(FuzzRegressions, MessageBinaryFilesReadAndRoundTrip) {
    replay("message_binary");
}
TEST(FuzzRegressions, PatchFilesLoadCleanly) {
    replay("patch_load");
}
TEST(FuzzRegressions, ScriptsParseAndRunCleanly) {
    replay("script_parser");
}
