// What vyr prints on standard output while it runs (console lines, trace lines, the lines of
// commands that report), each line whole, optionally after the time it happened at; and the
// count of console errors that sets vyr's exit status.
#pragma once

#include "runtime.h"

#include <string_view>

namespace vyr::tool {

class Output {
  public:
    // Takes over the host's console: its lines are printed here, and its errors counted.
    explicit Output(Host& host);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Starts each line with the time in whole milliseconds and a space: the host's virtual
    // time, or the wall-clock time since vyr started when the host runs in real time.
    void set_timestamps(bool on) { timestamps_ = on; }
    // Prints one line (without its newline). Any thread: lines are never mixed.
    void line(std::string_view text);
    // Console errors posted so far.
    long errors() const;

  private:
    Host& host_;
    bool timestamps_ = false;
};

// The output of the running vyr (the one Output that lives), or null where none does (the
// runner embedded in a test or a fuzz target).
Output* current_output();
// Prints one line for a command that reports: through the running Output, else straight to
// standard output.
void print_line(std::string_view text);

} // namespace vyr::tool
