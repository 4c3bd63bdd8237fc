// Rendering the synth offline, in virtual time, into a WAV file (48 kHz, 16-bit stereo).
//
// Each message is played at the frame of its virtual time: the synth renders every frame
// before that one, then takes the message, so the same run gives the same bytes every time.
// (FluidSynth starts what a message changes at its next 64-frame block, at most 1.3 ms
// later, the same on every run.) Frame 0 is the virtual time the render was opened at; the
// file ends one second (the tail, for releases and reverb) after the time finish is given.
//
// Main thread, or whichever thread runs the host in virtual time; one at a time.
#pragma once

#include "midi/midi_ports.h"
#include "synth/synth.h"
#include "synth/wav_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyr::synth {

// The sound after the last moment of the run.
inline constexpr double render_tail_ms = 1000;

class OfflineRender {
  public:
    // Opens the synth and creates the WAV file's temporary file. Null with *error set (a line
    // for the user) when either fails; nothing is then left on disk.
    static std::unique_ptr<OfflineRender> open(const std::string& wav_path,
                                               const SynthOptions& options, double start_ms,
                                               std::string* error);

    // Renders up to the frame of `time_ms`, then plays the message there. A time before the
    // frames already rendered plays at the next frame.
    void play_at(double time_ms, const midi::ShortMessage& message);
    // Renders up to the frame of `end_ms` plus the tail and writes the file under its name.
    // Returns "" or the error (then no file is left under the name). Once; later messages are
    // dropped.
    std::string finish(double end_ms);

    // Gives the render up: nothing more is rendered, and finish writes no file.
    void give_up();

    // The frame of a virtual time (the nearest one; never before frame 0).
    int64_t frame_at(double time_ms) const;
    int64_t frames_rendered() const { return rendered_; }
    double sample_rate() const { return synth_->sample_rate(); }

  private:
    OfflineRender(std::unique_ptr<Synth> synth, std::unique_ptr<WavWriter> wav, double start_ms);
    void render_to(int64_t frame);

    std::unique_ptr<Synth> synth_;
    std::unique_ptr<WavWriter> wav_;
    double start_ms_;
    int64_t rendered_ = 0;
    bool finished_ = false;
    bool given_up_ = false;
    std::vector<float> left_, right_;
    std::vector<int16_t> interleaved_;
};

// A host MIDI output that plays into a render at the host's logical time. The render is shared
// with whoever finishes it at the end of the run; once finished, the output sends nothing.
// When a message comes while the host runs in real time (a live port turned it on), the render
// is given up with a console error: rendering on the scheduler thread would hold up every
// clock and port, and the file would not be the run's virtual time.
std::unique_ptr<midi::MidiOutput> render_output(std::shared_ptr<OfflineRender> render);

} // namespace vyr::synth
