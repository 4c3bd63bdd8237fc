// --gui, --stdin and quit: a vyr that stays after its commands, showing windows on the display
// or reading commands from standard input.
#include "session.h"

#include "gtk/gui.h"
#include "sched/realtime.h"
#include "script_parser.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vyr::tool {

namespace {

#ifndef VYR_GTK_ROOM
#define VYR_GTK_ROOM "vyrgtk.so"
#endif

// The GTK room, loaded by --gui only.
const gtk::Room* room = nullptr;

bool gui_wanted = false;
bool stdin_wanted = false;
long refused = 0;
long stdin_line = 0;

void gui(Runner&, const std::string&) {
    // Before anything runs: without a display the run stops here, having changed nothing.
    void* lib = dlopen(VYR_GTK_ROOM, RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        lib ? reinterpret_cast<const gtk::Room* (*)()>(dlsym(lib, "vyr_gtk_room")) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        throw Failure(std::string("cannot show windows: ") + (why ? why : "no GTK room"));
    }
    room = entry();
    if (std::string error = room->open_display(); !error.empty()) throw Failure(error);
    gui_wanted = true;
}

void read_stdin(Runner&, const std::string&) {
    stdin_wanted = true;
}

void quit(Runner&, const std::string&) {
    throw Quit{};
}

// One line of standard input, as a script line. A refused line is reported and the run goes
// on: a typing mistake at a terminal must not end a session. Returns false on "quit".
bool run_line(Runner& r, const std::string& text) {
    ++stdin_line;
    for (const ScriptLine& line : parse_script(text)) {
        try {
            r.run(line.command, line.argument);
        } catch (const Failure& f) {
            std::fflush(stdout);
            std::fprintf(stderr, "vyr: stdin:%ld: %s\n", stdin_line, f.what());
            ++refused;
        } catch (const Quit&) {
            return false;
        }
    }
    return true;
}

// Wakes the standard-input reader when a clock queues deferred work while it waits: a byte
// down a pipe. Waking never waits (the scheduler thread does it under the host lock), and one
// byte at most waits in the pipe.
class ReaderWakeup {
  public:
    ReaderWakeup() {
        if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~ReaderWakeup() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    ReaderWakeup(const ReaderWakeup&) = delete;
    ReaderWakeup& operator=(const ReaderWakeup&) = delete;
    int fd() const { return fds_[0]; }
    void wake() {
        if (pending_.exchange(true)) return;
        const char byte = 1;
        if (write(fds_[1], &byte, 1) < 0) pending_ = false;
    }
    void clear() {
        pending_ = false;
        char bytes[16];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

  private:
    int fds_[2];
    std::atomic<bool> pending_{false};
};

// The host calls the reader's wake-up while it is installed (real time may start from a line).
struct InstalledWakeup {
    Host& host;
    bool installed = false;
    ~InstalledWakeup() {
        if (installed) realtime::set_main_wakeup(host, {});
    }
};

const bool registered = [] {
    register_command({"gui", Arg::none, "",
                      "after the commands, show every open window and the top patcher's on the "
                      "X display (DISPLAY) and handle them until the top patcher's window is "
                      "closed or quit comes; clocks run in real time (exit 2 without a display)",
                      gui});
    register_command({"stdin", Arg::none, "",
                      "after the commands, read further commands from standard input, one a "
                      "line as in a script, as they come (until its end or quit)",
                      read_stdin});
    register_command({"quit", Arg::none, "", "end the run here", quit});
    return true;
}();

} // namespace

long refused_lines() {
    return refused;
}

void run_session(Runner& r) {
    if (gui_wanted) {
        gtk::RunOptions options;
        options.read_stdin = stdin_wanted;
        options.line = [&r](const std::string& line) { return run_line(r, line); };
        room->run(r.host(), options);
        return;
    }
    if (!stdin_wanted) return;
    // Waiting for a line lets go of the host lock, so that clocks go on in real time; the
    // deferred work they leave wakes the wait and runs while the line is awaited.
    ReaderWakeup wakeup;
    InstalledWakeup installed{r.host()};
    std::string pending;
    char buffer[4096];
    for (bool open = true; open || !pending.empty();) {
        size_t end = pending.find('\n');
        if (end == std::string::npos && open) {
            const bool running = realtime::running(r.host());
            if (running && !installed.installed && wakeup.fd() >= 0) {
                realtime::set_main_wakeup(r.host(), [&wakeup] { wakeup.wake(); });
                installed.installed = true;
            }
            pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeup.fd(), POLLIN, 0}};
            int ready = 0;
            {
                realtime::Unlocked idle(r.host());
                // Without a wake-up (no pipe), deferred work is looked for every 10 ms.
                ready =
                    poll(p, installed.installed ? 2 : 1, running && !installed.installed ? 10 : -1);
            }
            if (installed.installed && (p[1].revents & POLLIN)) wakeup.clear();
            r.settle();
            if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0)
                pending.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                open = false;
            continue;
        }
        // The last line may lack its newline.
        if (end == std::string::npos) end = pending.size();
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!run_line(r, line)) return;
    }
}

} // namespace vyr::tool
