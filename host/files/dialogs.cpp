// File dialogs, answered in order from the queue of prepared answers (the runner's --dialog).
// A dialog with no answer waiting is cancelled, and the console says so.
#include "files/files_state.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vyr/files.h>
#include <vyr/object.h>

namespace fs = std::filesystem;

namespace vyr::files {

// Answers open and save dialogs without requiring a screen. queue_dialog_answer parses text into
// answers, and answer_dialog takes the oldest one, or asks the installed chooser when none waits.
// The path is then resolved against the default folder, given a type, checked against the types
// offered, and split into a file name and a folder id. The queue and the auto-extension switch
// belong to the current host, while the chooser serves the whole process. In the parser the last
// word counts as a type only if it is one: "my song.mid Midi" gives the path "my song.mid", and
// "my song.mid" alone stays whole.
bool queue_dialog_answer(std::string_view text, std::string& why) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    dialog_answer a;
    if (text == "cancel") {
        current_files().dialog_answers.push_back(a);
        return true;
    }
    size_t blank = text.find_last_of(' ');
    if (blank != std::string_view::npos) {
        std::string_view last = text.substr(blank + 1);
        if (vyr_fourcc t = type_from_word(last)) {
            a.type = t;
            text = text.substr(0, blank);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
        }
    }
    if (text.empty()) {
        why = "a dialog answer is 'cancel' or 'PATH [Midi|TEXT|vyrb]'";
        return false;
    }
    a.cancel = false;
    a.path = text;
    current_files().dialog_answers.push_back(a);
    return true;
}

namespace {

// A function-local static is built on first use, so the chooser can be installed at any point of
// startup.
dialog_chooser& chooser() {
    static dialog_chooser c;
    return c;
}

} // namespace

void set_dialog_chooser(dialog_chooser c) {
    chooser() = std::move(c);
}

namespace {

enum class dialog_kind { open, save };

const char* kind_word(dialog_kind k) {
    return k == dialog_kind::open ? "open" : "save";
}

// Without a type list every type is accepted.
bool offered(vyr_fourcc t, const vyr_fourcc* typelist, short numtypes) {
    if (numtypes <= 0 || !typelist) return true;
    for (short k = 0; k < numtypes; ++k)
        if (typelist[k] == t) return true;
    return false;
}

// Compares case-sensitively, so ".MID" is unknown and gives 0.
vyr_fourcc type_by_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext == ".mid" || ext == ".midi" || ext == ".smf") return VYR_TYPE_MIDI;
    if (ext == ".vyrb") return VYR_TYPE_BINARY;
    if (ext == ".txt" || ext == ".vyr") return VYR_TYPE_TEXT;
    return 0;
}

const char* extension_of(vyr_fourcc t) {
    if (t == VYR_TYPE_MIDI) return ".mid";
    if (t == VYR_TYPE_BINARY) return ".vyrb";
    return ".txt";
}

// Returns 1, the dialogs' result for "nothing chosen", so that callers can report and leave in one
// statement.
short cancelled(dialog_kind k, const std::string& why) {
    post("%s dialog cancelled: %s", kind_word(k), why.c_str());
    return 1;
}

// Returns 0 with *name, *path and (if asked for) *type set, or 1 with all three untouched. name is
// also read, as the name a chooser offers first, and must have room for VYR_MAX_FILENAME bytes.
short answer_dialog(dialog_kind kind, char* name, short* path, vyr_fourcc* type,
                    const vyr_fourcc* typelist, short numtypes) {
    files_state& st = current_files();
    bool autoext = st.autoextension;
    // The switch works for one save dialog. It is cleared before any return, so a cancelled save
    // uses it up too; an open dialog leaves it set.
    if (kind == dialog_kind::save) st.autoextension = false;
    dialog_answer a;
    if (!st.dialog_answers.empty()) {
        a = st.dialog_answers.front();
        st.dialog_answers.pop_front();
    } else if (chooser()) {
        dialog_request request{kind == dialog_kind::save,
                               std::string(name, strnlen(name, VYR_MAX_FILENAME - 1)), {}};
        if (typelist && numtypes > 0) request.types.assign(typelist, typelist + numtypes);
        a = chooser()(request);
    } else {
        return cancelled(kind, "no answer was prepared");
    }
    if (a.cancel) return 1;

    fs::path p(full_path(a.path, 0));
    std::error_code ec;
    bool exists = fs::is_regular_file(p, ec);
    if (kind == dialog_kind::open && !exists) return cancelled(kind, a.path + " does not exist");
    // The type comes from the first source that has one: the answer, the content of an existing
    // file, an extension that is offered, then the first type of the list or TEXT. Saving a new
    // "a.mid" where only TEXT is offered thus gives TEXT.
    vyr_fourcc t = 0;
    if (a.type)
        t = *a.type;
    else if (exists)
        t = file_type_by_content(p.string());
    else if (vyr_fourcc by_ext = type_by_extension(p);
             by_ext && offered(by_ext, typelist, numtypes))
        t = by_ext;
    else
        t = numtypes > 0 && typelist ? typelist[0] : VYR_TYPE_TEXT;
    if (!offered(t, typelist, numtypes))
        return cancelled(kind, "the type " + type_word(t) + " is not offered");
    // With type Midi, "take" becomes "take.mid", but "take.v2" already has an extension and stays.
    // This must come before the name is split off and measured.
    if (kind == dialog_kind::save && autoext && !p.has_extension()) p += extension_of(t);

    std::string base = p.filename().string();
    if (base.empty() || base.size() >= VYR_MAX_FILENAME)
        return cancelled(kind, "the file name is empty or longer than 255 characters");
    fs::path dir = p.parent_path();
    // The folder must exist before folder_id sees it, since folder_id registers a directory
    // without checking.
    if (!fs::is_directory(dir, ec)) return cancelled(kind, "no folder " + dir.string());
    short id = folder_id(dir.string());
    if (!id) return cancelled(kind, "no folder " + dir.string());
    std::memcpy(name, base.c_str(), base.size() + 1);
    *path = id;
    if (type) *type = t;
    return 0;
}

} // namespace

} // namespace vyr::files

using namespace vyr::files;

extern "C" {

short open_dialog(char* name, short* path, vyr_fourcc* type, const vyr_fourcc* typelist,
                  short numtypes) {
    if (!name || !path) return 1;
    return answer_dialog(dialog_kind::open, name, path, type, typelist, numtypes);
}

short saveasdialog_extended(char* name, short* path, vyr_fourcc* type, const vyr_fourcc* typelist,
                            short numtypes) {
    if (!name || !path) return 1;
    return answer_dialog(dialog_kind::save, name, path, type, typelist, numtypes);
}

void saveas_autoextension(char on) {
    current_files().autoextension = on != 0;
}

} // extern "C"
