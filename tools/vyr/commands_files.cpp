// The runner's file commands: opening a PATCH, --save FILE and --dialog 'ANSWER'.
#include "commands.h"

#include "files/files_state.h"
#include "files/patcher_file.h"

namespace {

using vyr::tool::Arg;
using vyr::tool::Failure;
using vyr::tool::Runner;

void open_patch(Runner& r, const std::string& path) {
    std::string why = vyr::files::load_patch(path, r.top());
    if (!why.empty()) throw Failure(why);
    r.settle();
}

void save(Runner& r, const std::string& path) {
    if (path.empty()) throw Failure("save: a file name is needed");
    r.settle();
    // Like every file name, relative to the default folder (--dir).
    bool out_of_memory = false;
    std::string why =
        vyr::files::save_patch(vyr::files::full_path(path, 0), r.top(), &out_of_memory);
    // Without memory the save fails as a write does, and the run goes on.
    if (out_of_memory)
        error("%s", why.c_str());
    else if (!why.empty())
        throw Failure(why);
}

void dialog(Runner&, const std::string& answer) {
    std::string why;
    if (!vyr::files::queue_dialog_answer(answer, why)) throw Failure("dialog: " + why);
}

const bool registered =
    vyr::tool::set_patch_opener(open_patch) &&
    vyr::tool::register_command({"save", Arg::required, "FILE",
                                 "save the top patcher (its boxes, their saved state and "
                                 "connections) as a patch that vyr FILE loads again; FILE is "
                                 "relative to the default folder",
                                 save}) &&
    vyr::tool::register_command({"dialog", Arg::required, "'cancel' | 'PATH [TYPE]'",
                                 "answer the next file dialog: cancel it, or choose PATH "
                                 "(TYPE Midi, TEXT or vyrb; default from the file)",
                                 dialog});

} // namespace
