// vyr: the headless host. Runs commands in the order given, printing console lines and traced
// messages on standard output.
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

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
    text += R"(  --help
      print this text

Arguments of boxes and messages are text-form atoms: integers, floats, words, "quoted text";
"@name value" sets an attribute at creation.

Output, in the order it happens:
  CLASS: TEXT           a console post by an object of CLASS
  CLASS: error: TEXT    a console error
  NAME: ...             a print box's line, under its name
  NAME OUTLET SELECTOR [ATOMS...]
                        a message leaving a traced box (outlets from 0 at the left;
                        integers plain, floats with %g), printed before it is delivered

Modules: every *.so in )" VYR_MODULE_DIR R"(, or in the folders (or files) of
VYR_MODULE_PATH (separated by ':') when it is set.

Exit status: 0; 2 after a usage error, an unknown box NAME or an unknown CLASS (the message
goes to standard error).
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
        std::vector<std::string> errors;
        if (std::filesystem::is_directory(entry, ec))
            errors = host.load_modules_in(entry);
        else if (std::filesystem::exists(entry, ec)) {
            if (std::string e = host.load_module(entry); !e.empty()) errors.push_back(e);
        } else if (env) {
            errors.push_back(entry + ": no such module folder or file");
        }
        for (const std::string& e : errors)
            std::fprintf(stderr, "vyr: %s\n", e.c_str());
    }
}

void print_trace(vyr_object* source, long outlet, vyr_symbol* selector,
                 std::span<const vyr_atom> atoms) {
    vyr_symbol* name = vyr::box_name(source);
    std::string line = name ? name->s_name : object_classname(source)->s_name;
    line += " " + std::to_string(outlet) + " " + selector->s_name;
    if (!atoms.empty()) line += " " + vyr::atoms_text(atoms);
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_help();
            return 0;
        }
    vyr::Host host;
    vyr::tool::Runner runner(host);
    host.set_trace_hook(print_trace);
    load_modules(host);
    bool patch_seen = false;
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
    return 0;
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
