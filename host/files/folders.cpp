// Folder ids, the default folder, and finding files by name.
#include "files/files_state.h"
#include "files/message_forms.h"
#include "runtime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vyr/files.h>

namespace fs = std::filesystem;

namespace vyr::files {

namespace {

// Gives directories small numeric ids and turns pairs of id and name into full paths and back. An
// id is a position in the current host's folder list plus one, so 0 is free to mean "none" or "the
// default folder". folder_id registers, folder_dir looks up, and full_path joins; the C functions
// below build on these three and copy results into the caller's buffers. The list only grows here,
// so an id stays good as long as the host's state, but means nothing to another host.
bool fits_name_buffer(std::string_view s) {
    return s.size() < VYR_MAX_FILENAME;
}

bool is_regular_file(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Works on the text alone after making it absolute: "/a/./b/../c" becomes "/a/c". Symbolic links
// are not followed, so two links to one directory get two ids.
std::string normal_dir(std::string_view dir) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec);
    if (ec) return std::string(dir);
    return p.lexically_normal().string();
}

} // namespace

short folder_id(std::string_view dir) {
    if (dir.empty()) return 0;
    files_state& st = current_files();
    std::string d = normal_dir(dir);
    // Makes "/a/b/" and "/a/b" the same folder; the length test keeps the root "/" from becoming
    // empty.
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    for (size_t k = 0; k < st.folders.size(); ++k)
        if (st.folders[k] == d) return short(k + 1);
    // The cap keeps every id within a short, whose largest value is at least 32767.
    if (st.folders.size() >= 32000) return 0;
    st.folders.push_back(d);
    return short(st.folders.size());
}

// The pointer leads into the folder vector, so use it before anything registers another folder:
// push_back may move the strings.
const std::string* folder_dir(short path) {
    files_state& st = current_files();
    if (path < 1 || size_t(path) > st.folders.size()) return nullptr;
    return &st.folders[size_t(path) - 1];
}

std::string full_path(std::string_view name, short path) {
    if (name.empty()) return {};
    if (name.front() == '/') return std::string(name);
    // default_folder may itself register a folder; it runs before folder_dir takes its pointer, so
    // the pointer is not left stale.
    const std::string* dir = folder_dir(path ? path : default_folder());
    // With no default folder to be had, the name stays relative to the process's directory; an
    // unknown id gives an empty path instead.
    if (!dir) return path ? std::string() : std::string(name);
    return *dir + "/" + std::string(name);
}

// Worked out anew on each call, so without a folder set on the host it follows changes of the
// process's current directory. Gives 0 if that cannot be read.
short default_folder() {
    const std::string& dir = Host::current().default_folder();
    if (!dir.empty()) return folder_id(dir);
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? 0 : folder_id(cwd.string());
}

namespace {
// Only the address of this constant matters: it is the key under which the state is attached.
const int files_key = 0;
struct files_extension : Extension {
    files_state state;
};
} // namespace

files_state& current_files() {
    vyr_object* top = Host::current().top_patcher();
    if (auto* e = static_cast<files_extension*>(object_extension(top, &files_key))) return e->state;
    auto e = std::make_unique<files_extension>();
    // The reference is taken before the move and stays good after it, because handing over the
    // unique_ptr leaves the object where it is.
    files_state& st = e->state;
    object_set_extension(top, &files_key, std::move(e));
    return st;
}

std::vector<short> searched_folders() {
    files_state& st = current_files();
    std::vector<short> folders{default_folder()};
    folders.insert(folders.end(), st.search_folders.begin(), st.search_folders.end());
    return folders;
}

void add_search_folder(std::string_view dir) {
    short id = folder_id(dir);
    if (!id) return;
    files_state& st = current_files();
    for (short s : st.search_folders)
        if (s == id) return;
    st.search_folders.push_back(id);
}

// A file that cannot be opened or has fewer than 4 bytes counts as TEXT.
vyr_fourcc file_type_by_content(const std::string& fullpath) {
    unsigned char head[4] = {};
    size_t got = 0;
    if (FILE* f = std::fopen(fullpath.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    if (got == 4 && std::memcmp(head, "MThd", 4) == 0) return VYR_TYPE_MIDI;
    if (got == 4 && has_binary_magic(std::span<const uint8_t>(head, 4))) return VYR_TYPE_BINARY;
    return VYR_TYPE_TEXT;
}

vyr_fourcc type_from_word(std::string_view w) {
    if (w == "Midi") return VYR_TYPE_MIDI;
    if (w == "TEXT") return VYR_TYPE_TEXT;
    if (w == "vyrb") return VYR_TYPE_BINARY;
    return 0;
}

// Takes the bytes from the highest down: 0x54455854 gives "TEXT".
std::string type_word(vyr_fourcc t) {
    std::string s(4, ' ');
    for (int k = 0; k < 4; ++k)
        s[size_t(k)] = char((t >> (24 - 8 * k)) & 0xFF);
    return s;
}

} // namespace vyr::files

using namespace vyr::files;

extern "C" {

short defvolume(void) {
    return default_folder();
}

short locatefile_searched(char* buf, long size) {
    if (!buf || size <= 0) return 1;
    std::string list;
    for (short f : searched_folders()) {
        const std::string* dir = folder_dir(f);
        // Skips the default folder's entry when it is 0.
        if (!dir) continue;
        list += list.empty() ? "" : ", ";
        list += *dir;
    }
    // A list too long for the buffer ends in "..." rather than being cut mid-name unseen.
    if (list.size() >= size_t(size)) {
        if (size < 4) return 1;
        // Leaves room for three dots and the zero byte: a size of 10 keeps 6 characters, and 6 + 3
        // + 1 fills the buffer exactly.
        list.resize(size_t(size) - 4);
        list += "...";
    }
    std::memcpy(buf, list.c_str(), list.size() + 1);
    return 0;
}

short path_topathname(short path, const char* name, char* buf, long size) {
    if (!name || !buf || size <= 0) return 1;
    std::string p = full_path(name, path);
    // A path that does not fit with its zero byte is refused, never cut, and buf is left as it
    // was.
    if (p.empty() || p.size() >= size_t(size)) return 1;
    std::memcpy(buf, p.c_str(), p.size() + 1);
    return 0;
}

short path_frompathname(const char* dirname, short* path) {
    if (!dirname || !path) return 1;
    std::error_code ec;
    if (!fs::is_directory(fs::path(dirname), ec)) return 1;
    short id = folder_id(dirname);
    if (!id) return 1;
    *path = id;
    return 0;
}

// name goes in as the name to find and comes out as the bare file name, so its buffer must hold
// VYR_MAX_FILENAME bytes. "sub/a.mid" comes back as "a.mid", with *outpath naming the sub folder.
// On failure (1) nothing is written.
short locatefile_extended(char* name, short* outpath, vyr_fourcc* outtype,
                          const vyr_fourcc* typelist, short numtypes) {
    if (!name || !outpath || !outtype) return 1;
    std::string_view given(name);
    if (given.empty() || !fits_name_buffer(given)) return 1;
    std::string found;
    if (given.front() == '/') {
        if (is_regular_file(std::string(given))) found = given;
    } else {
        // The first folder that has the file ends the search. The type is checked only afterwards,
        // so a mismatch fails the call and does not move on to the next folder.
        for (short f : searched_folders()) {
            std::string p = full_path(given, f);
            if (!p.empty() && is_regular_file(p)) {
                found = p;
                break;
            }
        }
    }
    if (found.empty()) return 1;
    vyr_fourcc type = file_type_by_content(found);
    if (numtypes > 0 && typelist) {
        bool accepted = false;
        for (short k = 0; k < numtypes; ++k)
            accepted = accepted || typelist[k] == type;
        if (!accepted) return 1;
    }
    fs::path fp(found);
    short dir = folder_id(fp.parent_path().string());
    std::string base = fp.filename().string();
    if (!dir || !fits_name_buffer(base)) return 1;
    std::memcpy(name, base.c_str(), base.size() + 1);
    *outpath = dir;
    *outtype = type;
    return 0;
}

} // extern "C"
