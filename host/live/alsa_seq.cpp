// The ALSA sequencer client of live MIDI: its ports, its queue, and its reader thread.
#include "live/alsa_seq.h"

#include "live/input_queue.h"
#include "midi/midi_ports.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

namespace vyr::live {

namespace {

// Runs one ALSA sequencer client per host and moves MIDI through it both ways. The first
// successful open makes the client with its queue and hangs them on the host's top patcher; later
// opens reuse both. Outgoing messages become events stamped with queue time and go straight to the
// sequencer. Incoming events are read on a separate thread, turned back into steady-clock times
// and pushed to an InputQueue, which deliver() empties on the scheduler thread. Both conversions
// rest on queue_zero_ns_, the steady time at which the queue started.
constexpr const char* device = "/dev/snd/seq";
// Events are scheduled this far after their time, so that one sent a little late (the
// scheduler thread woke late) still leaves at its time plus a constant.
constexpr int64_t lead_ns = 1000000;

std::string alsa_error(const std::string& what, int code) {
    return what + ": " + snd_strerror(code);
}

} // namespace

// Shared by the extension and the AlsaOutput, so the client closes when the last of them lets go.
// The reader thread touches the sequencer handle, the queue's zero and in_; the port numbers and
// lost_out_ belong to callers under the host lock.
class AlsaSeq {
  public:
    static std::shared_ptr<AlsaSeq> open(Host& host, std::string& error) {
        if (access(device, R_OK | W_OK) != 0) {
            error = std::string("no ALSA sequencer on this machine (") + device +
                    " is missing or not accessible)";
            return nullptr;
        }
        snd_seq_t* seq = nullptr;
        if (int r = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); r < 0) {
            error = alsa_error("cannot open the ALSA sequencer", r);
            return nullptr;
        }
        // Owned from here on, so a later failure closes the client through the destructor, which
        // copes with a queue or reader that was not made.
        std::shared_ptr<AlsaSeq> a(new AlsaSeq(host, seq));
        snd_seq_set_client_name(seq, "vyr");
        a->queue_ = snd_seq_alloc_named_queue(seq, "vyr");
        if (a->queue_ < 0) {
            error = alsa_error("cannot make an ALSA queue", a->queue_);
            return nullptr;
        }
        snd_seq_start_queue(seq, a->queue_, nullptr);
        // The start request sits in the output buffer until drained; the clock is read right
        // after, to lie close to the real start.
        snd_seq_drain_output(seq);
        // The queue's time 0, on the steady clock.
        a->queue_zero_ns_ = steady_now_ns();
        return a;
    }

    ~AlsaSeq() {
        // The reader must have ended before its descriptor and the sequencer are closed, since it
        // polls both. Writing to the eventfd makes it readable, which ends a poll that has no
        // timeout.
        if (reader_.joinable()) {
            const uint64_t one = 1;
            if (write(stop_fd_, &one, sizeof one) < 0) {
            }
            reader_.join();
        }
        if (stop_fd_ >= 0) close(stop_fd_);
        if (queue_ >= 0) {
            snd_seq_drain_output(seq_);
            snd_seq_free_queue(seq_, queue_);
        }
        snd_seq_close(seq_);
    }
    AlsaSeq(const AlsaSeq&) = delete;
    AlsaSeq& operator=(const AlsaSeq&) = delete;

    bool open_port(bool output, const std::string& peer, std::string& error) {
        // A reference to the stored number, so the port made below is remembered and a second call
        // for the same direction just connects another peer.
        int& port = output ? out_port_ : in_port_;
        if (port < 0) {
            snd_seq_port_info_t* info;
            snd_seq_port_info_alloca(&info);
            snd_seq_port_info_set_name(info, output ? "midi_out" : "midi_in");
            // Capabilities are seen from the other clients: they read from midi_out and write to
            // midi_in.
            snd_seq_port_info_set_capability(
                info, output ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                             : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
            snd_seq_port_info_set_type(info, SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                                 SND_SEQ_PORT_TYPE_APPLICATION);
            if (!output) {
                // Incoming events carry the queue's real time of their arrival.
                snd_seq_port_info_set_timestamping(info, 1);
                snd_seq_port_info_set_timestamp_real(info, 1);
                snd_seq_port_info_set_timestamp_queue(info, queue_);
            }
            if (int r = snd_seq_create_port(seq_, info); r < 0) {
                error = alsa_error("cannot make an ALSA port", r);
                return false;
            }
            port = snd_seq_port_info_get_port(info);
            // The reader starts once the queue and its zero are set, as it uses both without a
            // lock.
            if (!output && !start_reader(error)) return false;
        }
        if (peer.empty()) return true;
        snd_seq_addr_t addr;
        if (snd_seq_parse_address(seq_, &addr, peer.c_str()) < 0) {
            error = "no ALSA sequencer port '" + peer + "'";
            return false;
        }
        const int r = output ? snd_seq_connect_to(seq_, port, addr.client, addr.port)
                             : snd_seq_connect_from(seq_, port, addr.client, addr.port);
        if (r < 0) {
            error = alsa_error("cannot connect to the ALSA port '" + peer + "'", r);
            return false;
        }
        return true;
    }

    // Under the host lock; never waits (a full output buffer loses the event, counted).
    void send(double time_ms, const midi::ShortMessage& m) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // ShortMessage counts channels from 1, ALSA from 0.
        const int ch = m.channel() - 1;
        switch (m.kind()) {
        case midi::note_on_kind:
            snd_seq_ev_set_noteon(&ev, ch, m.data1, m.data2);
            break;
        case midi::note_off_kind:
            snd_seq_ev_set_noteoff(&ev, ch, m.data1, m.data2);
            break;
        case midi::control_change_kind:
            snd_seq_ev_set_controller(&ev, ch, m.data1, m.data2);
            break;
        case midi::program_change_kind:
            snd_seq_ev_set_pgmchange(&ev, ch, m.data1);
            break;
        default:
            return;
        }
        snd_seq_ev_set_source(&ev, out_port_);
        // Addressed to the port's subscribers, so the connections made in open_port decide who
        // receives it.
        snd_seq_ev_set_subs(&ev);
        // Steady time becomes time since the queue's start, not below 0. With the queue started at
        // 3,000,000,000 ns, a message due at 5,250,000,000 gets 2,251,000,000 with the lead: 2 s
        // and 251,000,000 ns.
        const int64_t at = std::max<int64_t>(
            realtime::time_map(host_).steady_ns(time_ms) + lead_ns - queue_zero_ns_, 0);
        snd_seq_real_time_t rt{static_cast<unsigned>(at / 1000000000),
                               static_cast<unsigned>(at % 1000000000)};
        // The 0 marks the time as absolute on the queue, not relative to now.
        snd_seq_ev_schedule_real(&ev, queue_, 0, &rt);
        if (snd_seq_event_output_direct(seq_, &ev) < 0) ++lost_out_;
    }

    void deliver() {
        if (lost_out_ > 0) {
            host_.console(ConsoleKind::error, "alsa",
                          std::to_string(lost_out_) +
                              " outgoing MIDI messages were lost: the sequencer was full");
            lost_out_ = 0;
        }
        in_.deliver();
    }

  private:
    AlsaSeq(Host& host, snd_seq_t* seq) : host_(host), seq_(seq), in_(host, "alsa") {}

    bool start_reader(std::string& error) {
        stop_fd_ = eventfd(0, EFD_CLOEXEC);
        if (stop_fd_ < 0) {
            error = "cannot start the ALSA reader";
            return false;
        }
        reader_ = std::thread([this] { read_loop(); });
        return true;
    }

    // The reader thread: waits for events (or the stop), turns each channel message into
    // bytes with its arrival time, and hands it on.
    void read_loop() {
        const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(n) + 1);
        // Slot 0 is the stop signal; the sequencer's own descriptors follow it.
        fds[0] = {stop_fd_, POLLIN, 0};
        snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(n), POLLIN);
        snd_midi_event_t* decoder = nullptr;
        if (snd_midi_event_new(16, &decoder) < 0) return;
        // Turns running status off, so each decoded message begins with its status byte, which
        // is_channel_message tests.
        snd_midi_event_no_status(decoder, 1);
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) break;
            bool any = false;
            snd_seq_event_t* ev = nullptr;
            // Reads until the non-blocking input reports nothing left. One read can bring several
            // events into the library's buffer, where poll would not see those left behind.
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                TimedMessage m{steady_now_ns(), {0, 0, 0}, 0};
                // Arrival time is the queue's stamp plus its zero: 2 s and 500,000,000 ns after a
                // zero of 3,000,000,000 gives 5,500,000,000. An event without a real-time stamp
                // keeps the time it was read.
                if (snd_seq_ev_is_real(ev))
                    m.steady_ns = queue_zero_ns_ +
                                  static_cast<int64_t>(ev->time.time.tv_sec) * 1000000000 +
                                  ev->time.time.tv_nsec;
                const long size = snd_midi_event_decode(decoder, m.bytes, sizeof m.bytes, ev);
                snd_midi_event_reset_decode(decoder);
                // Errors give a negative size, and a one-byte clock message (0xF8) is too short,
                // so neither is pushed.
                if (size > 0 && is_channel_message(m.bytes, static_cast<size_t>(size))) {
                    m.size = static_cast<uint8_t>(size);
                    in_.push(m);
                    any = true;
                }
            }
            // One wake-up serves the whole batch.
            if (any) in_.wake();
        }
        snd_midi_event_free(decoder);
    }

    Host& host_;
    snd_seq_t* seq_;
    int queue_ = -1;
    int out_port_ = -1;
    int in_port_ = -1;
    int64_t queue_zero_ns_ = 0;
    int stop_fd_ = -1;
    long lost_out_ = 0; // under the host lock
    InputQueue in_;
    std::thread reader_;
};

namespace {

class AlsaOutput final : public midi::MidiOutput {
  public:
    explicit AlsaOutput(std::shared_ptr<AlsaSeq> seq) : seq_(std::move(seq)) {}
    void send(double time_ms, const midi::ShortMessage& m) override { seq_->send(time_ms, m); }
    std::string name() const override { return "alsa:midi_out"; }

  private:
    std::shared_ptr<AlsaSeq> seq_;
};

struct alsa_extension : Extension {
    Host* host = nullptr;
    std::shared_ptr<AlsaSeq> seq;
    bool output_added = false;
    int input_id = 0;
    // The callback holds a bare pointer to the client, so it is removed before the member seq
    // gives up its share.
    ~alsa_extension() override {
        if (input_id) realtime::remove_input(*host, input_id);
    }
};

// Used by its address as the key of the extension; the value is not read.
const char alsa_key = 0;

// The extension is stored after the client has opened, so a failed open leaves nothing behind and
// the next call tries afresh. A port error returns before an output or callback is registered, but
// keeps the client.
std::string open_port(Host& host, bool output, const std::string& peer) {
    vyr_object* top = host.top_patcher();
    auto* ext = static_cast<alsa_extension*>(object_extension(top, &alsa_key));
    std::string error;
    if (!ext) {
        auto seq = AlsaSeq::open(host, error);
        if (!seq) return error;
        auto e = std::make_unique<alsa_extension>();
        e->host = &host;
        e->seq = std::move(seq);
        ext = e.get();
        object_set_extension(top, &alsa_key, std::move(e));
    }
    if (!ext->seq->open_port(output, peer, error)) return error;
    if (output && !ext->output_added) {
        midi::ports_of(host).add_output(std::make_unique<AlsaOutput>(ext->seq));
        ext->output_added = true;
    }
    // Registered for output too, because deliver() also reports lost outgoing messages.
    if (!ext->input_id)
        ext->input_id = realtime::add_input(host, [s = ext->seq.get()] { s->deliver(); });
    if (!host.realtime()) host.set_realtime(true);
    return "";
}

} // namespace

std::string open_alsa_midi_out(Host& host, const std::string& peer) {
    return open_port(host, true, peer);
}

std::string open_alsa_midi_in(Host& host, const std::string& peer) {
    return open_port(host, false, peer);
}

} // namespace vyr::live
