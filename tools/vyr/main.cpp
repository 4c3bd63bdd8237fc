// vyr: the headless host. Runs commands in the order given, printing console lines and traced
// messages on standard output.
#include "box_help.h"
#include "class_reference.h"
#include "commands.h"
#include "output.h"
#include "sched/realtime.h"
#include "session.h"
#include "whole_run_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#ifndef VYR_MODULE_DIR
#define VYR_MODULE_DIR "modules"
#endif

namespace {

using vyr::tool::Arg;
using vyr::tool::Failure;

void print_help() {
    std::string text = R"(usage: vyr [PATCH] [--script FILE] [COMMAND ...]

Runs a headless Vyr host: loads the modules, opens PATCH if given, then runs the commands in
the order given. A script file holds one command per line without the leading dashes
("obj a print"); blank lines and lines starting with // are skipped.

Commands:
)";
    for (const vyr::tool::Command* c : vyr::tool::all_commands()) {
        std::string head = "  --" + c->name + (c->usage.empty() ? "" : " " + c->usage);
        text += head + "\n      " + c->help + "\n";
    }
    text += R"(  --help [CLASS]
      print this text, or a class's messages, attributes, inlets and outlets
  --classes
      list the classes that the host and its modules register

--gui, --realtime, --timestamps, --soundfont, --render and --stdin hold for the whole run,
wherever they stand (in a script too). Windows on screen: vyr --gui PATCH, or vyr --gui
--script FILE.

)" + vyr::tool::box_help_text() +
            R"(
Arguments of boxes and messages are text-form atoms: integers, floats, words, "quoted text";
"@name value" sets an attribute at creation.

Output, in the order it happens:
  CLASS: TEXT           a console post by an object of CLASS
  CLASS: error: TEXT    a console error
  NAME: ...             a print box's line, under its name
  NAME OUTLET SELECTOR [ATOMS...]
                        a message leaving a traced box (outlets from 0 at the left;
                        integers plain, floats with %g), printed before it is delivered
With --timestamps each line starts with the time in whole ms at which it happened, and a
space ("250 tick: bang"): virtual time, or the wall clock's since the start with --realtime.

Modules: every *.so in )" VYR_MODULE_DIR R"(, or in the folders (or files) of
VYR_MODULE_PATH (separated by ':') when it is set.

Exit status: 0; 1 when a console error was posted during the run (a failed read or write,
a refused line) or the --render file could not be written at the end; 2 after a usage error,
an unknown box NAME or an unknown CLASS, a SoundFont or --render file that cannot be used (the
message goes to standard error, and vyr stops there, leaving no --render file).
)";
    std::fputs(text.c_str(), stdout);
}

void load_modules(vyr::Host& host) {
    const char* env = std::getenv("VYR_MODULE_PATH");
    std::string paths = env ? env : VYR_MODULE_DIR;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        std::string entry = paths.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? paths.size() + 1 : end + 1;
        if (entry.empty()) continue;
        std::error_code ec;
        vyr::Result<void> loaded;
        if (std::filesystem::is_directory(entry, ec))
            loaded = host.load_modules_in(entry);
        else if (std::filesystem::exists(entry, ec))
            loaded = host.load_module(entry);
        else if (env)
            loaded = vyr::fail(entry + ": no such module folder or file");
        // One line for each module that did not load.
        std::istringstream lines(loaded.error());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "vyr: %s\n", line.c_str());
    }
}

void print_trace(vyr_object* source, long outlet, vyr_symbol* selector,
                 std::span<const vyr_atom> atoms) {
    vyr_symbol* name = vyr::box_name(source);
    std::string line = name ? name->s_name : object_classname(source)->s_name;
    line += " " + std::to_string(outlet) + " " + selector->s_name;
    if (!atoms.empty()) line += " " + vyr::atoms_text(atoms);
    vyr::tool::print_line(line);
}

// --help [CLASS] and --classes print and end the run before anything runs. Returns true when
// one of them was given.
bool print_reference(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
        const bool classes = !std::strcmp(argv[i], "--classes");
        if (!help && !classes) continue;
        if (help && (i + 1 >= argc || argv[i + 1][0] == '-')) {
            print_help();
            return true;
        }
        vyr::Host host;
        load_modules(host);
        std::string text =
            help ? vyr::tool::class_help(host, argv[i + 1]) : vyr::tool::class_list();
        std::fputs(text.c_str(), stdout);
        return true;
    }
    return false;
}

struct RealtimeStop {
    vyr::Host& host;
    ~RealtimeStop() { vyr::realtime::stop(host); }
};

// Where they stand, the whole-run options have already been applied.
// In this order: --gui finds the display before anything happens; --render opens the synth
// with the --soundfont given, in virtual time unless --realtime refuses it; the live ports
// and the live synth open (or refuse, exiting 2) before any command runs, after the render
// that they give up by turning real time on.
const std::vector<std::string> whole_run = {"gui",    "realtime", "timestamps", "soundfont",
                                            "render", "midi-out", "midi-in",    "audio",
                                            "stdin"};
// Two live ports of a kind are two options, not one given twice.
const std::vector<std::string> repeatable = {"midi-out", "midi-in", "audio"};

int run(int argc, char** argv) {
    if (print_reference(argc, argv)) return 0;
    vyr::Host host;
    vyr::tool::Runner runner(host);
    vyr::tool::Output output(host);
    // The main thread holds the host lock but while it waits (--advance, --run in real time).
    vyr::realtime::HostLock lock(host);
    // Real time stops while the lock is still held, before the output that the scheduler
    // thread prints to goes.
    RealtimeStop stop_realtime{host};
    host.set_trace_hook(print_trace);
    load_modules(host);
    for (const vyr::tool::WholeRunOption& o :
         vyr::tool::whole_run_options(std::span(argv + 1, size_t(argc - 1)), whole_run,
                                      repeatable))
        runner.run_for_whole_run(o.name, o.argument);
    bool patch_seen = false;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string word = argv[i];
            if (!word.starts_with("--")) {
                if (patch_seen || word.starts_with("-"))
                    throw Failure("unexpected argument '" + word + "'");
                patch_seen = true;
                const vyr::tool::CommandFn& open = vyr::tool::patch_opener();
                if (!open) throw Failure(word + ": this vyr cannot open patch files");
                open(runner, word);
                runner.settle();
                continue;
            }
            std::string name = word.substr(2);
            const vyr::tool::Command* c = vyr::tool::find_command(name);
            if (!c) throw Failure("unknown option '" + word + "' (see vyr --help)");
            std::string arg;
            if (c->arg == Arg::required) {
                if (i + 1 >= argc) throw Failure(word + ": needs an argument " + c->usage);
                arg = argv[++i];
            } else if (c->arg == Arg::optional && i + 1 < argc && argv[i + 1][0] != '-') {
                arg = argv[++i];
            }
            runner.run(name, arg);
        }
        vyr::tool::run_session(runner);
    } catch (const vyr::tool::Quit&) {
        // "quit" among the commands: nothing after it runs, and no session follows.
    }
    const std::vector<std::string> end_errors = runner.finish();
    for (const std::string& e : end_errors)
        std::fprintf(stderr, "vyr: %s\n", e.c_str());
    return output.errors() + vyr::tool::refused_lines() > 0 || !end_errors.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "vyr: %s\n", f.what());
        return 2;
    }
}
