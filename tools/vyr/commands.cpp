// The command registry and the Runner that commands act on.
#include "commands.h"
#include "sched/realtime.h"
#include "script_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace vyr::tool {

namespace {

// Keeps the commands in a map ordered by name and runs them for a Runner from option or script
// text. Other files register during static initialisation, so the map and the patch opener live
// inside functions and are built at first use, whichever file is initialised first. A script's
// lines go from run_script to run, which checks the argument, lets real time catch up and calls
// the command, which may be a script again. Failures travel up as exceptions, but lack of memory
// inside a command is reported by run itself.
std::map<std::string, Command, std::less<>>& registry() {
    static std::map<std::string, Command, std::less<>> commands;
    return commands;
}

CommandFn& opener() {
    static CommandFn fn;
    return fn;
}

// Scripts may run scripts, but not without end.
constexpr int max_script_depth = 16;

} // namespace

bool register_command(Command command) {
    std::string name = command.name;
    // The index makes an empty entry for a new name and finds the old one for a known name, so one
    // assignment both adds and replaces.
    registry()[name] = std::move(command);
    return true;
}

const Command* find_command(std::string_view name) {
    // The map's std::less<> compares the view with the stored names directly, without a temporary
    // string. The pointer handed out stays good while other commands are added, as a map's nodes
    // do not move.
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

std::vector<const Command*> all_commands() {
    std::vector<const Command*> out;
    for (auto& [name, c] : registry())
        out.push_back(&c);
    return out;
}

bool set_patch_opener(CommandFn fn) {
    opener() = std::move(fn);
    return true;
}

const CommandFn& patch_opener() {
    return opener();
}

// Four marks bound the parts: i and j the first word, k and e the rest, which keeps its inner
// blanks. "  a  b c " gives i 2, j 3, k 5 and e 8, so "a" and "b c". Empty or blank text gives two
// empty strings.
std::pair<std::string, std::string> split_first(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (i < text.size() && blank(text[i]))
        ++i;
    size_t j = i;
    while (j < text.size() && !blank(text[j]))
        ++j;
    size_t k = j;
    while (k < text.size() && blank(text[k]))
        ++k;
    size_t e = text.size();
    while (e > k && blank(text[e - 1]))
        --e;
    return {std::string(text.substr(i, j - i)), std::string(text.substr(k, e - k))};
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    // An empty word comes only when nothing but blanks is left, so it ends the loop. split_first
    // returns new strings before std::tie overwrites rest, so the view into the old rest is
    // finished with by then.
    for (auto [word, rest] = split_first(text); !word.empty();
         std::tie(word, rest) = split_first(rest))
        out.push_back(word);
    return out;
}

double parse_number(std::string_view command, std::string_view text) {
    std::string t(text);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Text left over after the number is refused, as in "12x". strtod also reads "inf" and "nan"
    // and turns 1e999 into infinity, hence the test for a finite value.
    if (t.empty() || *end != '\0' || !std::isfinite(v))
        throw Failure(std::string(command) + ": not a number: '" + t + "'");
    return v;
}

long whole_number(std::string_view command, std::string_view text, std::string_view what,
                  double max) {
    const double v = parse_number(command, text);
    // Wholeness is judged by value, not spelling: "2.0" and "1e3" pass as 2 and 1000, "2.5" and
    // "-1" do not. The limit is tested before the cast, which needs a value that fits a long.
    if (v < 0 || v != std::floor(v) || v > max)
        throw Failure(std::string(command) + ": bad " + std::string(what) + " '" +
                      std::string(text) + "'");
    return static_cast<long>(v);
}

vyr_object* Runner::box(std::string_view name) {
    std::string n(name);
    // An empty name skips the lookup and is reported as an unknown box.
    vyr_object* b = n.empty() ? nullptr : patcher_find_box(top(), gensym(n.c_str()));
    if (!b) throw Failure("unknown box '" + n + "'");
    return b;
}

void Runner::run(const std::string& name, const std::string& argument) {
    const Command* c = find_command(name);
    if (!c) throw Failure("unknown command '" + name + "' (see vyr --help)");
    if (c->arg == Arg::required && argument.empty())
        throw Failure(name + ": needs an argument " + c->usage);
    if (c->arg == Arg::none && !argument.empty()) throw Failure(name + ": takes no argument");
    // A command already done by run_for_whole_run stops here, after the argument checks, so a
    // missing or unwanted argument is still reported where it stands.
    if (std::find(whole_run_done_.begin(), whole_run_done_.end(), name) != whole_run_done_.end())
        return;
    // A tab parts words as a blank does; any other control character (a newline) would cut a
    // name short or split it without a word.
    for (size_t k = 0; k < argument.size(); ++k) {
        // Taken as unsigned, the bytes from 0x80 up, as in UTF-8 text, lie above 0x20. As a signed
        // char they would be negative and be refused as control characters.
        const auto b = static_cast<unsigned char>(argument[k]);
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", b);
            throw Failure(name + ": the argument holds a control character (" + code + " at byte " +
                          std::to_string(k + 1) + ")");
        }
    }
    // In real time a command is input that arrives now.
    realtime::catch_up(host_);
    // Running out of memory is an error of this command; the run goes on.
    try {
        c->run(*this, argument);
    } catch (const std::bad_alloc&) {
        error("out of memory: --%s not done", name.c_str());
    }
}

void Runner::run_for_whole_run(const std::string& name, const std::string& argument) {
    // An option given more than once (two live ports) runs each time here.
    std::erase(whole_run_done_, name);
    // The name is noted after the run, not before, or run would skip the command at once. A run
    // that throws leaves it unnoted.
    run(name, argument);
    whole_run_done_.push_back(name);
}

void Runner::at_end(std::function<std::string()> step) {
    end_steps_.push_back(std::move(step));
}

std::vector<std::string> Runner::finish() {
    std::vector<std::string> errors;
    // The list is taken out before any step runs, so a step that adds another does not disturb the
    // loop; the new one waits for the next call of finish.
    std::vector<std::function<std::string()>> steps = std::move(end_steps_);
    end_steps_.clear();
    // A step that returns an error line does not keep the later ones from running.
    for (auto& step : steps)
        if (std::string e = step(); !e.empty()) errors.push_back(std::move(e));
    return errors;
}

void Runner::run_script(const std::string& path) {
    // A script that runs itself gets 16 levels deep; the 17th is refused, before its file is
    // opened.
    if (script_depth_ >= max_script_depth) throw Failure(path + ": scripts nested too deeply");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path + ": cannot read the script");
    std::stringstream text;
    text << in.rdbuf();
    ++script_depth_;
    // Gives the level back on every way out, also when a line's Failure leaves the function.
    // Without it, failed scripts would use up the depth for later ones in the same session.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{script_depth_};
    for (const ScriptLine& line : parse_script(text.str())) {
        try {
            run(line.command, line.argument);
        } catch (const Failure& f) {
            // The script's file name, not its path, so that messages read the same anywhere.
            std::string file = std::filesystem::path(path).filename().string();
            throw Failure(file + ":" + std::to_string(line.line) + ": " + f.what());
        }
    }
}

} // namespace vyr::tool
