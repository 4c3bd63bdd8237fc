// Loading modules: dlopen a file, then run its ext_main once with "#I" bound to the module's
// class word (the file's base name), which a saved "#N WORD ..." line names to recreate it.
#include "core/host_state.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vyr {

namespace {

// Resolves links and dots so that two spellings of one file give one key in the registry. A path
// that cannot be resolved serves as its own key, unchanged.
std::string canonical_path(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// Cuts the file name at its first dot, not its last: "scrivlet.so" gives "scrivlet" and "a.b.so"
// gives "a".
std::string class_word(const std::string& path) {
    std::string stem = std::filesystem::path(path).filename().string();
    auto dot = stem.find('.');
    return dot == std::string::npos ? stem : stem.substr(0, dot);
}

} // namespace

Result<void> Host::load_module(const std::string& path) {
    Binding on_this_thread(*this);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail(path + ": no such module file");
    Registry& r = Registry::get();
    // Held until return, through ext_main and the drain, so two threads cannot both find the key
    // absent and run one module's ext_main twice.
    std::lock_guard lock(r.modules_mutex);
    std::string key = canonical_path(path);
    if (r.modules.count(key)) return {};
    void* handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return fail(path + ": cannot load: " + (why ? why : "unknown error"));
    }
    auto entry = reinterpret_cast<vyr_ext_main>(dlsym(handle, "ext_main"));
    if (!entry) {
        dlclose(handle);
        return fail(path + ": no ext_main entry point");
    }
    // Entered before ext_main runs. Nothing below closes the handle, since the classes a module
    // registers point into its code.
    r.modules[key] = handle;
    vyr_symbol* hash_i = gensym("#I");
    // A symbol has one s_thing slot for the whole process, so the value found here is put back
    // once ext_main returns.
    vyr_object* saved = hash_i->s_thing;
    vyr_symbol* word = gensym(class_word(path).c_str());
    hash_i->s_thing = reinterpret_cast<vyr_object*>(word);
    r.loading_module = word;
    entry(handle);
    r.loading_module = nullptr;
    hash_i->s_thing = saved;
    drain();
    return {};
}

Result<void> Host::load_modules_in(const std::string& folder) {
    std::error_code ec;
    std::vector<std::string> files;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".so") files.push_back(it->path().string());
    // An error while listing fails the call before any module is loaded, even if some names were
    // already collected.
    if (ec) return fail(folder + ": cannot read the module folder");
    // Directory iteration has no fixed order; sorting makes the load order repeatable.
    std::sort(files.begin(), files.end());
    std::string errors;
    for (const std::string& f : files)
        if (Result<void> loaded = load_module(f); !loaded)
            errors += (errors.empty() ? "" : "\n") + loaded.error();
    if (!errors.empty()) return fail(errors);
    return {};
}

} // namespace vyr
