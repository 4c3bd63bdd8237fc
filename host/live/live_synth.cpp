// The live synth: FluidSynth's audio driver calls our render, which plays each queued message
// at the frame of its time.
#include "live/live_synth.h"

#include "midi/midi_ports.h"
#include "sched/realtime.h"
#include "sched/spsc_queue.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace vyr::live {

namespace {

constexpr std::array<const char*, 3> drivers = {"jack", "alsa", "pulseaudio"};
constexpr size_t queue_capacity = 8192;
// The driver's period (frames); a message is heard one period and this much after its time,
// the room the scheduler thread has to wake up late.
constexpr int period_frames = 256;
constexpr double lead_margin_ms = 1.0;
// How quickly the frame clock follows the wall clock (a fraction of the difference per call).
constexpr double follow = 0.01;

struct TimedShort {
    int64_t steady_ns;
    midi::ShortMessage message;
};

void quiet_jack(const char*) {}
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool is_audio_driver(const std::string& name) {
    return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

namespace {

class LiveSynth final : public midi::MidiOutput {
  public:
    LiveSynth(Host& host, std::unique_ptr<synth::Synth> s)
        : time_map_(realtime::time_map(host)), synth_(std::move(s)), queue_(queue_capacity) {}

    ~LiveSynth() override {
        if (driver_) delete_fluid_audio_driver(driver_);
        if (settings_) delete_fluid_settings(settings_);
        // The host's console may be gone by now: the last word goes to standard error.
        if (const long n = lost_.load(); n > 0)
            std::fprintf(stderr, "vyr: synth: %ld MIDI messages were lost: too many at once\n", n);
    }
    LiveSynth(const LiveSynth&) = delete;
    LiveSynth& operator=(const LiveSynth&) = delete;

    // Starts the driver. Returns "" or the error; the driver's own sample rate must be the
    // synth's (JACK's is the server's).
    std::string start(const std::string& driver, double* driver_rate) {
        settings_ = new_fluid_settings();
        if (!settings_) return "out of memory";
        fluid_settings_setstr(settings_, "audio.driver", driver.c_str());
        fluid_settings_setnum(settings_, "synth.sample-rate", synth_->sample_rate());
        fluid_settings_setint(settings_, "audio.period-size", period_frames);
        fluid_settings_setint(settings_, "audio.periods", 2);
        fluid_settings_setstr(settings_, "audio.jack.id", "vyr-synth");
        fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
        fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "music");
        driver_ = new_fluid_audio_driver2(settings_, &LiveSynth::render, this);
        if (!driver_)
            return "cannot start FluidSynth's " + driver + " driver (is its sound server running?)";
        fluid_settings_getnum(settings_, "synth.sample-rate", driver_rate);
        return "";
    }

    // Under the host lock; never waits.
    void send(double time_ms, const midi::ShortMessage& m) override {
        if (!queue_.push({time_map_.steady_ns(time_ms), m}))
            lost_.fetch_add(1, std::memory_order_relaxed);
    }
    std::string name() const override { return "synth"; }

  private:
    // The audio thread. The frame clock: frame f is heard at wall time clock_ns_ + f / rate;
    // it starts at the first call and follows the calls' own wall times slowly, so that one
    // late call does not move every note.
    static int render(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
        auto* s = static_cast<LiveSynth*>(data);
        for (int i = 0; i < nfx; ++i)
            std::fill(fx[i], fx[i] + len, 0.0f);
        if (nout < 2 || len <= 0) return FLUID_OK;
        s->render_period(std::span(out[0], static_cast<size_t>(len)),
                         std::span(out[1], static_cast<size_t>(len)));
        return FLUID_OK;
    }

    void render_period(std::span<float> left, std::span<float> right) {
        const double rate = synth_->sample_rate();
        const int64_t now = steady_now_ns();
        const int64_t lead =
            static_cast<int64_t>((period_frames / rate * 1e3 + lead_margin_ms) * 1e6);
        if (frames_ == 0) {
            clock_ns_ = now;
        } else {
            const double expected = static_cast<double>(clock_ns_) + frames_ / rate * 1e9;
            clock_ns_ += static_cast<int64_t>((static_cast<double>(now) - expected) * follow);
        }
        const int64_t len = static_cast<int64_t>(left.size());
        int64_t done = 0;
        while (const TimedShort* e = queue_.front()) {
            const double at =
                static_cast<double>(e->steady_ns + lead - clock_ns_) * rate / 1e9 - frames_;
            const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(at), done, len);
            if (offset >= len) break;
            if (offset > done) {
                synth_->render(left.subspan(done, offset - done),
                               right.subspan(done, offset - done));
                done = offset;
            }
            synth_->play(e->message);
            queue_.pop();
        }
        if (done < len) synth_->render(left.subspan(done), right.subspan(done));
        frames_ += static_cast<double>(len);
    }

    const TimeMap& time_map_;
    std::unique_ptr<synth::Synth> synth_;
    SpscQueue<TimedShort> queue_;
    std::atomic<long> lost_{0};
    fluid_settings_t* settings_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    // The audio thread's own.
    int64_t clock_ns_ = 0;
    double frames_ = 0;
};

} // namespace

std::string open_live_synth(Host& host, const std::string& driver, synth::SynthOptions options) {
    if (!is_audio_driver(driver))
        return "unknown driver '" + driver + "' (jack, alsa or pulseaudio)";
    options.samples = synth::SampleLoading::at_open;
    // The drivers' libraries would print their own lines for what the error line below says;
    // and a JACK client must not start a server of its own where none runs.
    jack_set_error_function(quiet_jack);
    jack_set_info_function(quiet_jack);
    snd_lib_error_set_handler(quiet_alsa);
    setenv("JACK_NO_START_SERVER", "1", 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        std::unique_ptr<synth::Synth> s = synth::Synth::open(options, &error);
        if (!s) return error;
        auto live = std::make_unique<LiveSynth>(host, std::move(s));
        double rate = options.sample_rate;
        if (error = live->start(driver, &rate); !error.empty()) return error;
        // A JACK server runs at its own rate: the synth is opened again at that rate.
        if (rate != options.sample_rate && attempt == 0) {
            options.sample_rate = rate;
            continue;
        }
        midi::ports_of(host).add_output(std::move(live));
        if (!host.realtime()) host.set_realtime(true);
        return "";
    }
    return "cannot agree on a sample rate with the " + driver + " driver";
}

} // namespace vyr::live
