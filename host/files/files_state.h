// The host's file-side state: folder ids, the default folder, the folders searched for files,
// and the queue of prepared dialog answers. One per host; the runner fills it from its
// commands (--dir, a loaded patch's folder, --dialog).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <vyr/files.h>
#include <vyr/types.h>

namespace vyr::files {

// One prepared answer of a file dialog: cancel, or a path with an optional type.
struct dialog_answer {
    bool cancel = true;
    std::string path;               // as given: absolute or relative to the default folder
    std::optional<vyr_fourcc> type; // given type, else taken from the file
};

// A file chooser on screen, asked when no prepared answer waits: `save` for a save dialog,
// `name` the name it offers first, `types` the types offered. It answers like a prepared
// answer (cancel, or a path and the type chosen). Main thread only.
struct dialog_request {
    bool save = false;
    std::string name;
    std::vector<vyr_fourcc> types;
};
using dialog_chooser = std::function<dialog_answer(const dialog_request&)>;
// Installs the chooser for every host of the process (empty: dialogs without an answer are
// cancelled, as headless).
void set_dialog_chooser(dialog_chooser chooser);

struct files_state {
    std::vector<std::string> folders;  // folder id k is folders[k - 1]
    std::vector<short> search_folders; // searched after the default folder (patch folders)
    std::deque<dialog_answer> dialog_answers;
    bool autoextension = false;
};

// The state of the current host (kept with its top patcher, so it ends with the host).
files_state& current_files();

// Folder id of a directory (absolute or relative to the process's directory), registering it
// on first use; 0 when the text is empty or too long for a folder name.
short folder_id(std::string_view dir);
// The directory of a folder id, or null for 0 and unknown ids.
const std::string* folder_dir(short path);
// The full path of `name` in folder `path`: absolute names stay; relative names go into the
// folder, or the default folder for 0. Empty when `name` is empty or the path is unknown.
std::string full_path(std::string_view name, short path);

// The default folder: the host's (the runner's --dir), else the process's current directory.
short default_folder();
// The folders a relative name is searched in: the default folder, then the added ones.
std::vector<short> searched_folders();
// Adds a folder that locatefile searches after the default one (a loaded patch's folder).
void add_search_folder(std::string_view dir);
// Parses "cancel" or "PATH [TYPE]" and queues it; false with `why` set when it is not one.
bool queue_dialog_answer(std::string_view text, std::string& why);

// A whole file by its full path, through the host's file calls (so faults reach them too).
// Reading appends the bytes to `out` only when all of them were read. Writing goes to a
// temporary name renamed at the end: on false the file that was there is untouched.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);
bool write_whole_file(const std::string& path, const void* data, size_t size);
// Creates a file by its full path for writing, as path_createsysfile does (under a temporary
// name that sysfile_close renames, and sysfile_discard removes). 0 and *fh, or the error.
vyr_err create_file(const std::string& path, vyr_filehandle* fh);

// 'Midi' by "MThd", 'vyrb' by the binary message-list magic, else 'TEXT'.
vyr_fourcc file_type_by_content(const std::string& fullpath);
// "Midi", "TEXT", "vyrb" and back; 0 for a word that is none of them.
vyr_fourcc type_from_word(std::string_view word);
std::string type_word(vyr_fourcc type);

} // namespace vyr::files
