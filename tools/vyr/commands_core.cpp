// The core commands: making and connecting boxes, sending, tracing, moving time, scripts.
#include "commands.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vyr::tool {

namespace {

// Builds and drives the top patcher from text: boxes are made, joined, traced and sent messages,
// and the host's time is moved on. connect, send and trace find their boxes through the Runner, so
// a box must exist before a command names it. Making a box and sending a message also run the
// deferred work they leave, so that the next command finds it done. The other commands mostly
// check their argument and set or call the host.
void obj(Runner& r, const std::string& arg) {
    auto [name, rest] = split_first(arg);
    // The rest is split again, so "m metro 500" gives the name m, the class metro and the
    // arguments "500", which may be empty.
    auto [classname, args] = split_first(rest);
    if (name.empty() || classname.empty()) throw Failure("obj: needs 'NAME CLASS [ARGS...]'");
    vyr_symbol* cls = gensym(classname.c_str());
    // Both the class and the name are checked before the box is made, so a Failure from here
    // leaves no new box behind.
    if (!class_findbyname(nullptr, cls)) throw Failure("unknown class '" + classname + "'");
    if (patcher_find_box(r.top(), gensym(name.c_str())))
        throw Failure("obj: a box called '" + name + "' exists already");
    std::vector<vyr_atom> atoms = parse_atoms(args);
    // A constructor that refuses has said why on the console; the script goes on (a later
    // command naming the box then fails as an unknown NAME).
    (void)patcher_create_box(r.top(), gensym(name.c_str()), cls, atoms);
    r.settle();
}

void connect(Runner& r, const std::string& arg) {
    const std::vector<std::string> w = words(arg);
    if (w.size() != 4) throw Failure("connect: needs 'NAME OUTLET NAME INLET'");
    vyr_object* a = r.box(w[0]);
    // The limit 1e6 bounds the number, not the box: how many outlets it has is not looked at here.
    // A refusal by patcher_connect is passed on as a Failure below.
    long o = whole_number("connect", w[1], "outlet", 1e6);
    vyr_object* b = r.box(w[2]);
    long i = whole_number("connect", w[3], "inlet", 1e6);
    if (Result<void> connected = patcher_connect(a, o, b, i); !connected)
        throw Failure("connect: " + connected.error());
}

void send(Runner& r, const std::string& arg) {
    auto [name, message] = split_first(arg);
    vyr_object* b = r.box(name);
    std::vector<vyr_atom> atoms = parse_atoms(message);
    // Without atoms there is no selector to send. The box is looked up earlier, so an unknown name
    // is reported ahead of a missing message.
    if (atoms.empty()) throw Failure("send: needs 'NAME SELECTOR [ATOMS...]'");
    send_message(b, atoms);
    r.settle();
}

void trace(Runner& r, const std::string& arg) {
    // The whole argument is the name, not just its first word, so "a b" is looked up as one box.
    // None of the commands here turns tracing off again.
    r.host().set_traced(r.box(arg), true);
}

void advance(Runner& r, const std::string& arg) {
    double ms = parse_number("advance", arg);
    // A NaN would slip through this comparison, but parse_number has refused it already. Zero is
    // allowed.
    if (ms < 0) throw Failure("advance: negative time '" + arg + "'");
    r.host().advance(ms);
}

void run(Runner& r, const std::string& arg) {
    // The default is the hour named in the help: 60 x 60 x 1000 ms.
    double ms = arg.empty() ? 3600000.0 : parse_number("run", arg);
    if (ms < 0) throw Failure("run: negative time '" + arg + "'");
    r.host().run(ms);
}

void dir(Runner& r, const std::string& arg) {
    // A folder that is not there would only fail later, at every file name.
    std::error_code ec;
    // With an error code given, is_directory answers false for a lookup that fails instead of
    // throwing, so a missing folder, a plain file and an unreadable path end in the same message.
    if (!std::filesystem::is_directory(arg, ec)) throw Failure("dir: no such folder '" + arg + "'");
    // The folder is handed on as typed; a relative one is not made absolute here.
    r.host().set_default_folder(arg);
}

void realtime(Runner& r, const std::string&) {
    r.host().set_realtime(true);
}

void script(Runner& r, const std::string& arg) {
    // run_script comes back to Runner::run for each line, so a script may hold this command too;
    // the Runner counts the depth.
    r.run_script(arg);
}

const bool registered = [] {
    register_command({"obj", Arg::required, "'NAME CLASS [ARGS...]'",
                      "create a box of CLASS with ARGS in the top patcher, called NAME", obj});
    register_command({"connect", Arg::required, "'NAME OUTLET NAME INLET'",
                      "connect an outlet to an inlet (both counted from 0 at the left)", connect});
    register_command({"send", Arg::required, "'NAME SELECTOR [ATOMS...]'",
                      "send a message to the box's left inlet, then run deferred work (a "
                      "number first sends int, float or list)",
                      send});
    register_command({"trace", Arg::required, "NAME",
                      "print every message leaving NAME's outlets as 'NAME OUTLET SELECTOR "
                      "[ATOMS...]'",
                      trace});
    register_command({"advance", Arg::required, "MS",
                      "move virtual time on by MS, running the clocks that fall due", advance});
    register_command({"run", Arg::optional, "[MAXMS]",
                      "run until no clock is pending, at most MAXMS ms (default one hour)", run});
    register_command({"dir", Arg::required, "DIR",
                      "the default folder for file names (default: the current one)", dir});
    register_command({"realtime", Arg::none, "", "pace clocks by the wall clock", realtime});
    register_command({"script", Arg::required, "FILE",
                      "run the commands of FILE, one per line without the dashes", script});
    return true;
}();

} // namespace

} // namespace vyr::tool
