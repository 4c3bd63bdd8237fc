// The synth rendered in virtual time into a WAV file.
#include "synth/offline_render.h"

#include "runtime.h"

#include <algorithm>
#include <cmath>

namespace vyr::synth {

namespace {

constexpr int channels = 2;
// Frames rendered at a time: small enough to stay in the cache, large enough that FluidSynth's
// call costs nothing.
constexpr size_t block_frames = 1024;

int16_t to_pcm16(float x) {
    // Plain rounding, no dither: the bytes are the same on every run.
    return static_cast<int16_t>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

std::unique_ptr<OfflineRender> OfflineRender::open(const std::string& wav_path,
                                                   const SynthOptions& options, double start_ms,
                                                   std::string* error) {
    // The file first: a name that cannot be written is told before the SoundFont loads.
    std::unique_ptr<WavWriter> wav = WavWriter::create(
        wav_path, static_cast<int>(std::lround(options.sample_rate)), channels, error);
    if (!wav) return nullptr;
    std::unique_ptr<Synth> synth = Synth::open(options, error);
    if (!synth) return nullptr;
    return std::unique_ptr<OfflineRender>(
        new OfflineRender(std::move(synth), std::move(wav), start_ms));
}

OfflineRender::OfflineRender(std::unique_ptr<Synth> synth, std::unique_ptr<WavWriter> wav,
                             double start_ms)
    : synth_(std::move(synth)), wav_(std::move(wav)), start_ms_(start_ms), left_(block_frames),
      right_(block_frames), interleaved_(block_frames * channels) {}

int64_t OfflineRender::frame_at(double time_ms) const {
    const double f = std::round((time_ms - start_ms_) * synth_->sample_rate() / 1000.0);
    // Far beyond any WAV file's length: the writer refuses what does not fit.
    return f <= 0 ? 0 : f >= 9e15 ? int64_t(9e15) : static_cast<int64_t>(f);
}

void OfflineRender::render_to(int64_t frame) {
    while (rendered_ < frame) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(block_frames, frame - rendered_));
        synth_->render(std::span(left_).first(n), std::span(right_).first(n));
        for (size_t i = 0; i < n; ++i) {
            interleaved_[2 * i] = to_pcm16(left_[i]);
            interleaved_[2 * i + 1] = to_pcm16(right_[i]);
        }
        wav_->write(std::span(interleaved_).first(n * channels));
        rendered_ += static_cast<int64_t>(n);
    }
}

void OfflineRender::play_at(double time_ms, const midi::ShortMessage& message) {
    if (finished_) return;
    render_to(frame_at(time_ms));
    synth_->play(message);
}

void OfflineRender::give_up() {
    finished_ = true;
    given_up_ = true;
}

std::string OfflineRender::finish(double end_ms) {
    if (given_up_) return {};
    if (finished_) return "cannot write " + wav_->path() + ": already written";
    render_to(frame_at(end_ms + render_tail_ms));
    finished_ = true;
    return wav_->commit();
}

namespace {

class RenderOutput : public midi::MidiOutput {
  public:
    explicit RenderOutput(std::shared_ptr<OfflineRender> render) : render_(std::move(render)) {}
    void send(double time_ms, const midi::ShortMessage& message) override {
        Host& host = Host::current();
        if (host.realtime() && !given_up) {
            given_up = true;
            render_->give_up();
            host.console(ConsoleKind::error, "render",
                         "the host runs in real time: nothing is rendered (--render works in "
                         "virtual time)");
        }
        render_->play_at(time_ms, message);
    }
    std::string name() const override { return "render"; }

  private:
    std::shared_ptr<OfflineRender> render_;
    bool given_up = false;
};

} // namespace

std::unique_ptr<midi::MidiOutput> render_output(std::shared_ptr<OfflineRender> render) {
    return std::make_unique<RenderOutput>(std::move(render));
}

} // namespace vyr::synth
