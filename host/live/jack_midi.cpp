// The JACK client of live MIDI: its ports, its process callback, and the clock of its frames.
#include "live/jack_midi.h"

#include "live/input_queue.h"
#include "midi/midi_ports.h"
#include "sched/realtime.h"
#include "sched/spsc_queue.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace vyr::live {

namespace {

// Events waiting to cross to the audio thread. A full queue refuses more; what it refused is
// reported on the console.
constexpr size_t queue_capacity = 8192;
// An outgoing event leaves one period and this much after its time: the room the scheduler
// thread has to wake up late and still hand the event over before the period that holds its
// frame begins. A note arriving at midi_in is answered at midi_out one period and this much
// later.
constexpr double lead_margin_ms = 0.75;
// Closing waits at most this long for the last events to leave.
constexpr auto flush_wait = std::chrono::milliseconds(250);

// One short MIDI message at an absolute JACK frame.
struct FrameEvent {
    jack_nframes_t frame;
    uint8_t bytes[3];
    uint8_t size;
};

void quiet(const char*) {}

std::string server_error(jack_status_t status) {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    std::string server = name && *name ? std::string(" named '") + name + "'" : std::string();
    if (status & JackServerFailed) return "no JACK server" + server + " is running";
    return "cannot open a JACK client on the server" + server;
}

} // namespace

class JackMidi {
  public:
    static std::shared_ptr<JackMidi> open(Host& host, std::string& error) {
        // JACK's own messages would repeat ours in its words; ours say what to do.
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        jack_status_t status{};
        jack_client_t* client = jack_client_open("vyr", JackNoStartServer, &status);
        if (!client) {
            error = server_error(status);
            return nullptr;
        }
        std::shared_ptr<JackMidi> j(new JackMidi(host, client));
        jack_set_process_callback(client, &JackMidi::process, j.get());
        jack_on_shutdown(client, &JackMidi::server_gone, j.get());
        if (jack_activate(client) != 0) {
            error = "cannot start the JACK client";
            return nullptr;
        }
        return j;
    }

    ~JackMidi() {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    JackMidi(const JackMidi&) = delete;
    JackMidi& operator=(const JackMidi&) = delete;

    // The port midi_out or midi_in (made once), connected to or from `peer` when given.
    bool open_port(bool output, const std::string& peer, std::string& error) {
        std::atomic<jack_port_t*>& slot = output ? out_port_ : in_port_;
        const char* name = output ? "midi_out" : "midi_in";
        if (!slot.load()) {
            jack_port_t* p = jack_port_register(client_, name, JACK_DEFAULT_MIDI_TYPE,
                                                output ? JackPortIsOutput : JackPortIsInput, 0);
            if (!p) {
                error = std::string("cannot make the JACK port ") + name;
                return false;
            }
            slot.store(p, std::memory_order_release);
        }
        if (peer.empty()) return true;
        jack_port_t* other = jack_port_by_name(client_, peer.c_str());
        if (!other) {
            error = "no JACK port '" + peer + "'";
            return false;
        }
        const bool takes = (jack_port_flags(other) & (output ? JackPortIsInput : JackPortIsOutput));
        if (!takes || std::strcmp(jack_port_type(other), JACK_DEFAULT_MIDI_TYPE) != 0) {
            error = "the JACK port '" + peer + "' is not a MIDI " + (output ? "input" : "output");
            return false;
        }
        const char* mine = jack_port_name(slot.load());
        const int r = output ? jack_connect(client_, mine, peer.c_str())
                             : jack_connect(client_, peer.c_str(), mine);
        if (r != 0 && r != EEXIST) {
            error = "cannot connect to the JACK port '" + peer + "'";
            return false;
        }
        return true;
    }

    // Producer side of the output queue: under the host lock, never waits.
    void send(double time_ms, const uint8_t* bytes, uint8_t size) {
        if (gone_.load(std::memory_order_relaxed)) return;
        FrameEvent e{frame_of(time_ms) + lead_frames(), {bytes[0], bytes[1], bytes[2]}, size};
        if (!out_.push(e)) dropped_out_.fetch_add(1, std::memory_order_relaxed);
    }

    // The host's logical time of the wall clock's now.
    double now_ms() const { return time_map_.logical_ms(steady_now_ns()); }

    // Waits (briefly) until the audio thread has taken every outgoing event.
    void flush() const {
        const auto give_up = std::chrono::steady_clock::now() + flush_wait;
        while (!out_.empty() && !gone_.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // On the scheduler thread, under the host lock: hands what midi_in received to the host,
    // and reports what went wrong meanwhile.
    void deliver() {
        if (gone_.load(std::memory_order_relaxed) && !told_gone_) {
            told_gone_ = true;
            host_.console(ConsoleKind::error, "jack",
                          "the JACK server went away: live MIDI stopped");
        }
        if (const long n = dropped_out_.exchange(0, std::memory_order_relaxed); n > 0)
            host_.console(ConsoleKind::error, "jack",
                          std::to_string(n) +
                              " outgoing MIDI messages were lost: too many at once");
        in_.deliver();
    }

  private:
    JackMidi(Host& host, jack_client_t* client)
        : host_(host), client_(client), time_map_(realtime::time_map(host)), out_(queue_capacity),
          in_(host, "jack") {
        calibrate();
    }

    // JACK's clock and the steady clock both count from an arbitrary start: their difference,
    // read where the two readings lie closest together.
    void calibrate() {
        int64_t best = INT64_MAX;
        for (int i = 0; i < 8; ++i) {
            const int64_t before = steady_now_ns();
            const int64_t jack_ns = static_cast<int64_t>(jack_get_time()) * 1000;
            const int64_t after = steady_now_ns();
            if (after - before < best) {
                best = after - before;
                jack_offset_ns_ = jack_ns - (before + after) / 2;
            }
        }
    }

    jack_nframes_t frame_of(double logical_ms) const {
        const int64_t jack_ns = time_map_.steady_ns(logical_ms) + jack_offset_ns_;
        return jack_time_to_frames(client_,
                                   static_cast<jack_time_t>(std::max<int64_t>(jack_ns, 0) / 1000));
    }

    int64_t steady_ns_of(jack_nframes_t frame) const {
        return static_cast<int64_t>(jack_frames_to_time(client_, frame)) * 1000 - jack_offset_ns_;
    }

    jack_nframes_t lead_frames() const {
        return jack_get_buffer_size(client_) +
               static_cast<jack_nframes_t>(lead_margin_ms * jack_get_sample_rate(client_) / 1000);
    }

    // JACK's audio thread: nothing here waits, allocates or calls the host.
    static int process(jack_nframes_t frames, void* arg) {
        auto* j = static_cast<JackMidi*>(arg);
        const jack_nframes_t start = jack_last_frame_time(j->client_);
        if (jack_port_t* p = j->out_port_.load(std::memory_order_acquire))
            j->play(p, start, frames);
        if (jack_port_t* p = j->in_port_.load(std::memory_order_acquire))
            j->capture(p, start, frames);
        return 0;
    }

    // Writes the events whose frames fall in this period at their offsets; one already past
    // (its sender was late) goes at the period's start.
    void play(jack_port_t* port, jack_nframes_t start, jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port, frames);
        jack_midi_clear_buffer(buffer);
        jack_nframes_t last = 0;
        while (const FrameEvent* e = out_.front()) {
            const auto ahead = static_cast<int32_t>(e->frame - start);
            if (ahead >= static_cast<int32_t>(frames)) break;
            const jack_nframes_t offset = std::max<jack_nframes_t>(ahead < 0 ? 0 : ahead, last);
            // A full buffer keeps the rest for the next period.
            if (jack_midi_event_write(buffer, offset, e->bytes, e->size) != 0) break;
            last = offset;
            out_.pop();
        }
    }

    // Channel messages cross to the scheduler thread with the time of their frames.
    void capture(jack_port_t* port, jack_nframes_t start, jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
            if (!is_channel_message(ev.buffer, ev.size)) continue;
            in_.push({steady_ns_of(start + ev.time),
                      {ev.buffer[0], ev.buffer[1], ev.size > 2 ? ev.buffer[2] : uint8_t(0)},
                      static_cast<uint8_t>(ev.size)});
            any = true;
        }
        if (any) in_.wake();
    }

    static void server_gone(void* arg) {
        auto* j = static_cast<JackMidi*>(arg);
        j->gone_.store(true);
        j->in_.wake();
    }

    Host& host_;
    jack_client_t* client_;
    const TimeMap& time_map_;
    int64_t jack_offset_ns_ = 0;
    std::atomic<jack_port_t*> out_port_{nullptr};
    std::atomic<jack_port_t*> in_port_{nullptr};
    SpscQueue<FrameEvent> out_;
    InputQueue in_;
    std::atomic<long> dropped_out_{0};
    std::atomic<bool> gone_{false};
    bool told_gone_ = false;
};

namespace {

// The host's midi_out among its MIDI outputs. Notes it leaves sounding are ended when it
// closes, so that nothing hangs on at the other end.
class JackOutput final : public midi::MidiOutput {
  public:
    explicit JackOutput(std::shared_ptr<JackMidi> jack) : jack_(std::move(jack)) {}
    ~JackOutput() override {
        const double now = jack_->now_ms();
        for (size_t i = 0; i < sounding_.size(); ++i)
            if (sounding_[i]) {
                const uint8_t off[3] = {static_cast<uint8_t>(midi::note_off_kind | (i / 128)),
                                        static_cast<uint8_t>(i % 128), 0};
                jack_->send(now, off, 3);
            }
        jack_->flush();
    }
    void send(double time_ms, const midi::ShortMessage& m) override {
        if (midi::is_note(m)) {
            const size_t key = static_cast<size_t>(m.channel() - 1) * 128 + m.data1;
            sounding_[key] = m.kind() == midi::note_on_kind && m.data2 > 0;
        }
        const uint8_t bytes[3] = {m.status, m.data1, m.data2};
        jack_->send(time_ms, bytes, m.size);
    }
    std::string name() const override { return "jack:midi_out"; }

  private:
    std::shared_ptr<JackMidi> jack_;
    std::bitset<16 * 128> sounding_;
};

// The client of a host, kept with its top patcher (it ends with the host's boxes).
struct jack_extension : Extension {
    Host* host = nullptr;
    std::shared_ptr<JackMidi> jack;
    bool output_added = false;
    int input_id = 0;
    ~jack_extension() override {
        if (input_id) realtime::remove_input(*host, input_id);
    }
};

const char jack_key = 0;

jack_extension& extension_of(Host& host) {
    vyr_object* top = host.top_patcher();
    if (auto* e = static_cast<jack_extension*>(object_extension(top, &jack_key))) return *e;
    auto e = std::make_unique<jack_extension>();
    e->host = &host;
    jack_extension& ext = *e;
    object_set_extension(top, &jack_key, std::move(e));
    return ext;
}

std::string open_port(Host& host, bool output, const std::string& peer) {
    jack_extension& ext = extension_of(host);
    const bool fresh = !ext.jack;
    std::string error;
    if (fresh && !(ext.jack = JackMidi::open(host, error))) return error;
    if (!ext.jack->open_port(output, peer, error)) {
        if (fresh) ext.jack.reset();
        return error;
    }
    if (output && !ext.output_added) {
        midi::ports_of(host).add_output(std::make_unique<JackOutput>(ext.jack));
        ext.output_added = true;
    }
    // Input, and the reports of both directions, on the scheduler thread.
    if (!ext.input_id)
        ext.input_id = realtime::add_input(host, [j = ext.jack.get()] { j->deliver(); });
    if (!host.realtime()) host.set_realtime(true);
    return "";
}

} // namespace

std::string open_jack_midi_out(Host& host, const std::string& peer) {
    return open_port(host, true, peer);
}

std::string open_jack_midi_in(Host& host, const std::string& peer) {
    return open_port(host, false, peer);
}

} // namespace vyr::live
