// What each fuzz target does with one input, shared by the libFuzzer targets and by the
// regression test that replays fuzz/regressions/ in the ordinary builds.
//
// Each entry feeds the bytes through the real path a user's file or script takes (a file in a
// scratch folder, read by a sequencer's "read", loaded as a patch, parsed as a script; a
// MIDI file straight into its parse), then
// checks what must hold whatever the bytes were. It returns "" when every check held, else
// what broke. A crash, a sanitizer report or a leak shows up by itself.
//
// One host with the module loaded lives for the process; each input gets fresh boxes, freed
// before the entry returns. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz_entries {

using input = std::span<const uint8_t>;

// A Standard MIDI File parsed from its bytes (no host), in both timings; its notes are
// checked, written as a file and parsed back (inputs that do not start with "MThd" are
// skipped: the other targets read those).
std::string read_midi(input bytes);
// A message-list file in the text form read into a sequencer; the result is saved, read into a
// second sequencer and must save the same again. Inputs that start with "MThd" or "vyrb" are
// skipped.
std::string read_message_text(input bytes);
// The same for the binary form (inputs that do not start with "vyrb" are skipped).
std::string read_message_binary(input bytes);
// A patch file loaded into an empty patcher, which is then cleared.
std::string load_patch(input bytes);
// A vyr script split into command lines, each argument parsed into atoms and written back as
// text, which must parse to the same atoms.
std::string parse_script(input bytes);

// The scratch folder the entries write their files into (made on first use, removed at exit).
const std::string& scratch_folder();

} // namespace fuzz_entries
