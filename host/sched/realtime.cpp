// Real-time running: the scheduler thread, the host lock's guards, and the main thread's waits.
#include "sched/realtime.h"

#include "core/host_state.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vyr {

namespace {

// A clock that keeps setting itself at once would hold the scheduler forever; after this many
// firings at one instant it is unset, and the console says so.
constexpr long max_firings_per_instant = 1000000;
// Clocks fired under one taking of the lock, so that the main thread gets its turn.
constexpr int clocks_per_turn = 64;
// The scheduler thread looks at least this often (nanoseconds), whatever it was told.
constexpr int64_t longest_sleep_ns = 1000000000;

// A POSIX semaphore: posting never waits (audio threads post), waiting has a deadline on the
// steady clock.
class Semaphore {
  public:
    Semaphore() { sem_init(&sem_, 0, 0); }
    ~Semaphore() { sem_destroy(&sem_); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    void post() noexcept { sem_post(&sem_); }
    // Waits until posted or the deadline (steady nanoseconds) passes; then takes every post
    // that piled up, so that one wake-up serves them all.
    void wait_until(int64_t deadline_ns) {
        timespec ts{static_cast<time_t>(deadline_ns / 1000000000),
                    static_cast<long>(deadline_ns % 1000000000)};
        while (sem_clockwait(&sem_, CLOCK_MONOTONIC, &ts) != 0 && errno == EINTR) {
        }
        while (sem_trywait(&sem_) == 0) {
        }
    }

  private:
    sem_t sem_;
};

// Clocks that fire late put notes late: the scheduler thread asks for real-time scheduling
// (a priority below JACK's own threads), and runs without it where the system refuses.
void raise_priority() {
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 40);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

struct RealtimeEngine final : realtime::Waker {
    explicit RealtimeEngine(Host& h) : host(h), state(h.state()) {}

    Host& host;
    HostState& state;
    TimeMap time;
    Semaphore scheduler_wake;
    Semaphore main_wake;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;
    std::function<void()> main_wakeup; // under the host lock
    struct Input {
        int id;
        std::function<void()> deliver;
    };
    std::vector<Input> inputs; // under the host lock
    int next_input = 0;

    void wake() noexcept override { scheduler_wake.post(); }
    void wake_main() {
        main_wake.post();
        if (main_wakeup) main_wakeup();
    }
    void loop();
};

void RealtimeEngineDeleter::operator()(RealtimeEngine* e) const {
    std::unique_ptr<RealtimeEngine> owned(e);
}

namespace {

RealtimeEngine& engine_of(Host& host) {
    HostState& h = host.state();
    if (!h.engine) h.engine.reset(std::make_unique<RealtimeEngine>(host).release());
    return *h.engine;
}

} // namespace

void RealtimeEngine::loop() {
    HostState& h = state;
    double instant = -1;
    long firings = 0;
    while (!stopping.load(std::memory_order_relaxed)) {
        int64_t deadline = steady_now_ns() + longest_sleep_ns;
        bool fired = false;
        {
            realtime::HostLock lock(host);
            if (stopping.load(std::memory_order_relaxed)) break;
            // Inputs may go away while they deliver (a port closed by a message): by index.
            for (size_t i = 0; i < inputs.size(); ++i) {
                std::function<void()> deliver = inputs[i].deliver;
                deliver();
            }
            for (int n = 0; n < clocks_per_turn && !h.clocks.empty(); ++n) {
                vyr_clock* c = h.clocks.top();
                const int64_t due = time.steady_ns(c->due);
                if (due > steady_now_ns()) break;
                if (c->due == instant) {
                    if (++firings > max_firings_per_instant) {
                        clock_unset(c);
                        host.console(ConsoleKind::error, "clock",
                                     "clocks keep firing at time " +
                                         std::to_string(static_cast<long long>(c->due)) +
                                         " ms: stopped");
                        continue;
                    }
                } else {
                    instant = c->due;
                    firings = 1;
                }
                h.fire_clock(c);
                fired = true;
                // Clocks that keep coming due (a loop slower than its period) must not shut
                // the main thread out: it gets the lock after each clock it waits behind.
                if (h.lock.others_waiting()) break;
            }
            if (!h.clocks.empty())
                deadline = std::min(deadline, time.steady_ns(h.clocks.top()->due));
        }
        // The main thread's run() looks whether anything is left.
        if (fired) main_wake.post();
        if (deadline > steady_now_ns()) scheduler_wake.wait_until(deadline);
    }
}

void HostState::clock_was_set() {
    if (engine) engine->wake();
}

void HostState::deferred_was_queued() {
    if (engine) engine->wake_main();
}

namespace realtime {

HostLock::HostLock(Host& host) : host_(host) {
    host_.state().lock.lock();
}

HostLock::~HostLock() {
    host_.state().lock.unlock();
}

InputLock::InputLock(Host& host) : HostLock(host), bound_(host) {
    catch_up(host);
}

Unlocked::Unlocked(Host& host) : host_(host), depth_(host.state().lock.release_all()) {}

Unlocked::~Unlocked() {
    host_.state().lock.reacquire(depth_);
    catch_up(host_);
}

void start(Host& host) {
    HostState& h = host.state();
    RealtimeEngine& e = engine_of(host);
    if (e.running) return;
    e.time.anchor(h.now);
    e.stopping.store(false);
    e.running = true;
    h.realtime = true;
    e.thread = std::thread([&e] {
        // The clocks' routines call the host on this thread: they act on this host.
        Host::Binding bound(e.host);
        raise_priority();
        e.loop();
    });
}

void stop(Host& host) {
    HostState& h = host.state();
    if (!h.engine || !h.engine->running) return;
    RealtimeEngine& e = *h.engine;
    catch_up(host);
    e.stopping.store(true);
    e.wake();
    // The scheduler thread may be waiting for the lock that this thread holds.
    const int depth = h.lock.release_all();
    e.thread.join();
    h.lock.reacquire(depth);
    e.running = false;
    h.realtime = false;
}

bool running(Host& host) {
    const HostState& h = host.state();
    return h.engine && h.engine->running;
}

void catch_up(Host& host) {
    HostState& h = host.state();
    if (!h.engine || !h.engine->running) return;
    const double wall = h.engine->time.logical_ms(steady_now_ns());
    if (wall > h.now) h.now = wall;
}

void catch_up_to(Host& host, double logical_ms) {
    HostState& h = host.state();
    if (logical_ms > h.now) h.now = logical_ms;
}

namespace {

// Waits on the main thread with the lock let go, running deferred work as it comes, until the
// deadline or until `done` (asked under the lock) says so. Returns what `done` said last.
template <typename Done> bool wait_on_main(Host& host, int64_t deadline, Done done) {
    HostState& h = host.state();
    RealtimeEngine& e = engine_of(host);
    const int depth = h.lock.release_all();
    bool finished = false;
    for (;;) {
        {
            HostLock lock(host);
            if (h.deferred_count.load(std::memory_order_relaxed) > 0) {
                catch_up(host);
                host.drain();
            }
            finished = done();
        }
        if (finished || steady_now_ns() >= deadline) break;
        e.main_wake.wait_until(deadline);
    }
    h.lock.reacquire(depth);
    catch_up(host);
    return finished;
}

int64_t deadline_after(double ms) {
    return steady_now_ns() + static_cast<int64_t>((ms > 0 ? ms : 0) * 1e6);
}

} // namespace

void pass(Host& host, double ms) {
    wait_on_main(host, deadline_after(ms), [] { return false; });
}

bool run(Host& host, double max_ms) {
    HostState& h = host.state();
    return wait_on_main(host, deadline_after(max_ms), [&h] {
        return h.clocks.empty() && h.deferred_count.load(std::memory_order_relaxed) == 0;
    });
}

void run_deferred(Host& host) {
    InputLock lock(host);
    host.drain();
}

void set_main_wakeup(Host& host, std::function<void()> wakeup) {
    engine_of(host).main_wakeup = std::move(wakeup);
}

TimeMap& time_map(Host& host) {
    return engine_of(host).time;
}

Waker& scheduler_waker(Host& host) {
    return engine_of(host);
}

int add_input(Host& host, std::function<void()> deliver) {
    RealtimeEngine& e = engine_of(host);
    const int id = ++e.next_input;
    e.inputs.push_back({id, std::move(deliver)});
    return id;
}

void remove_input(Host& host, int id) {
    RealtimeEngine& e = engine_of(host);
    std::erase_if(e.inputs, [id](const RealtimeEngine::Input& in) { return in.id == id; });
}

} // namespace realtime

} // namespace vyr
