// The offline render with the real FluidSynth and Debian's SoundFont: a note sounds from the
// frame of its virtual time (FluidSynth's 64-frame block at most later), the file holds the run
// and the tail, and a render given up or failed leaves nothing under its name.
#include "runtime.h"
#include "synth/offline_render.h"
#include "synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vyr::synth::OfflineRender;

// A fresh temporary directory for each test, removed with all its contents at the end. Tests
// declare it first so that it is destroyed last, after any render still writing into it.
struct Folder {
    fs::path path;
    Folder() {
        std::string t = (fs::temp_directory_path() / "vyr-render-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of a string
        // that is not const.
        path = mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), {}));
    }
};

// Skips the 44 bytes of WAV header and copies the rest as 16-bit samples, left and right
// interleaved. The file must hold at least the header, since the size subtraction is unsigned.
std::vector<int16_t> samples_of(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

TEST(OfflineRender, ANoteSoundsFromTheFrameOfItsTimeWithinOneSynthBlock) {
    // Times on a block's edge, inside a block, and between two frames (the nearer one counts).
    for (double ms : {0.0, 10.0, 10.01, 21.3333}) {
        Folder folder;
        std::string error;
        auto render = OfflineRender::open(folder.file("a.wav"), {}, 0, &error);
        ASSERT_TRUE(render) << error;
        render->play_at(ms, vyr::midi::note_message(1, 60, 127));
        ASSERT_EQ(render->finish(100), "");
        const std::vector<int16_t> s = samples_of(folder.file("a.wav"));
        // Two channels of 100 ms of run plus 1000 ms of tail, at 48 frames per millisecond: 105600
        // samples.
        EXPECT_EQ(s.size(), 2u * (100 + 1000) * 48);
        size_t first = 0;
        while (first < s.size() && s[first] == 0)
            ++first;
        // At 48 frames per millisecond, 10.01 ms is 480.48 and rounds to frame 480, while 21.3333
        // ms is 1023.9984 and rounds to 1024, a block's edge.
        const auto frame = static_cast<size_t>(render->frame_at(ms));
        // The index counts samples of both channels, so halving it gives the frame. A file of pure
        // silence would put it at the end and fail the upper bound.
        EXPECT_GE(first / 2, frame) << ms;
        EXPECT_LT(first / 2, frame + 64) << ms;
        EXPECT_EQ(folder.entries(), 1u) << "only the WAV is left";
    }
}

TEST(OfflineRender, ARenderGivenUpLeavesNothingAndKeepsTheFileThatWasThere) {
    Folder folder;
    { std::ofstream(folder.file("a.wav")) << "old"; }
    std::string error;
    {
        // The inner scope destroys the render without a call to finish, which is what giving it up
        // means here. The old file is read only after that.
        auto render = OfflineRender::open(folder.file("a.wav"), {}, 0, &error);
        ASSERT_TRUE(render) << error;
        render->play_at(5, vyr::midi::note_message(1, 60, 100));
    }
    std::ifstream in(folder.file("a.wav"));
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "old");
    EXPECT_EQ(folder.entries(), 1u);
}

TEST(OfflineRender, ASoundFontThatCannotBeUsedIsRefusedBeforeAnythingIsWritten) {
    Folder folder;
    { std::ofstream(folder.file("fake.sf2")) << "RIFF....WAVE"; }
    // One font is missing and the other exists but holds no usable SoundFont. Both must fail at
    // open, with a message that names the font.
    for (const char* font : {"nosuch.sf2", "fake.sf2"}) {
        std::string error;
        vyr::synth::SynthOptions options;
        options.soundfont = folder.file(font);
        EXPECT_FALSE(OfflineRender::open(folder.file("a.wav"), options, 0, &error));
        EXPECT_NE(error.find(font), std::string::npos) << error;
        // The one entry is fake.sf2 itself, so neither a WAV nor a temporary file was begun.
        EXPECT_EQ(folder.entries(), 1u) << font;
    }
}

TEST(OfflineRender, AHostInRealTimeIsNotRenderedAndSaysSo) {
    Folder folder;
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    std::string error;
    std::shared_ptr<OfflineRender> render(OfflineRender::open(folder.file("a.wav"), {}, 0, &error));
    ASSERT_TRUE(render) << error;
    auto output = vyr::synth::render_output(render);
    output->send(0, vyr::midi::note_message(1, 60, 100));
    // The first message went out in virtual time and is accepted. The switch comes between the two
    // sends, so the second one meets a host in real time.
    host.set_realtime(true);
    output->send(10, vyr::midi::note_message(1, 60, 0));
    // The error has already gone to the console, so finish returns an empty string here as well.
    // An empty result alone does not prove that a file was written.
    EXPECT_EQ(render->finish(20), "");
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("render: error: the host runs in real time"),
              std::string::npos)
        << console.lines()[0];
    // The output was made from the shared render, so both pointers are let go before the folder is
    // counted.
    render.reset();
    output.reset();
    EXPECT_EQ(folder.entries(), 0u);
}

} // namespace

// Offline, a channel gets its first program only when its first message comes, instead of
// when the SoundFont loads: whatever that message is, the channel must sound as it does in a
// synth whose SoundFont gave every channel its program at loading (the live synth's way).
TEST(Synth, AChannelSoundsTheSameWhetherItsFirstProgramCameAtLoadingOrOnDemand) {
    using vyr::midi::control_message;
    using vyr::midi::note_message;
    using vyr::midi::program_message;
    using vyr::midi::ShortMessage;
    struct Case {
        const char* what;
        std::vector<ShortMessage> messages;
    };
    // Each case keeps to one channel, and its last message is a sounding note, so the loudness
    // check below applies to every one.
    const std::vector<Case> cases = {
        {"a note on a channel never given a program (piano)", {note_message(1, 60, 100)}},
        {"a note on the drum channel (its kit)", {note_message(10, 38, 100)}},
        {"a bank select before the note, with no program change: the first program stays",
         {control_message(3, 0, 8), note_message(3, 64, 90)}},
        {"a controller first", {control_message(5, 7, 40), note_message(5, 67, 100)}},
        {"a program change first", {program_message(2, 40), note_message(2, 72, 100)}},
        {"a note-off first, then a note", {note_message(4, 50, 0), note_message(4, 50, 100)}},
    };
    // Plays all messages before the first frame is rendered, so two runs differ only in how
    // samples are loaded. Returns the 12000 left samples followed by the 12000 right ones, for a
    // single comparison.
    auto render = [](vyr::synth::SampleLoading loading, const std::vector<ShortMessage>& ms) {
        vyr::synth::SynthOptions options;
        options.samples = loading;
        std::string error;
        std::unique_ptr<vyr::synth::Synth> s = vyr::synth::Synth::open(options, &error);
        EXPECT_TRUE(s) << error;
        std::vector<float> left(12000), right(12000);
        // If the synth did not open, silence is returned. For the loaded run it fails the loudness
        // check, and for the other it fails the comparison.
        if (!s) return left;
        for (const ShortMessage& m : ms) s->play(m);
        s->render(left, right);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    for (const Case& c : cases) {
        const std::vector<float> loaded = render(vyr::synth::SampleLoading::at_open, c.messages);
        const std::vector<float> on_demand =
            render(vyr::synth::SampleLoading::on_demand, c.messages);
        // Two silent renders would compare equal, so the loaded one must be heard first.
        float loudest = 0;
        for (float x : loaded) loudest = std::max(loudest, std::abs(x));
        EXPECT_GT(loudest, 0.001f) << c.what << ": nothing sounds";
        // Compared sample for sample with no tolerance, so even a slight difference in program or
        // controller state fails.
        EXPECT_TRUE(loaded == on_demand) << c.what;
    }
}
