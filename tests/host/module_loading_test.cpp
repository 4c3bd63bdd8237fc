// Loading a module file: dlopen, ext_main once per file per process, "#I" bound to the
// module's class word while ext_main runs.
#include "runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

TEST(ModuleLoading, ExtMainRunsOnceWithTheFilesBaseNameAsClassWord) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    ASSERT_EQ(host.load_module(VYR_TEST_MODULE).error(), "");
    ASSERT_EQ(host.load_module(VYR_TEST_MODULE).error(), "");
    void* handle = dlopen(VYR_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto calls = reinterpret_cast<long (*)()>(dlsym(handle, "testmodule_ext_main_calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 1);
    dlclose(handle);
    // The module named its class by the word it found in "#I": its file's base name.
    EXPECT_EQ(gensym("#I")->s_thing, nullptr);
    vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("testmodule"));
    ASSERT_NE(c, nullptr);
    vyr_atom n;
    atom_setlong(&n, 5);
    void* x = object_new_typed(common_symbols_gettable()->s_box, gensym("testmodule"), 1, &n);
    ASSERT_NE(x, nullptr);
    object_method_typed(x, gensym("int"), 1, &n, nullptr);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"testmodule: value 5"});
    object_free(x);
}

TEST(ModuleLoading, AMissingFileOrEntryPointIsAClearError) {
    vyr::Host host;
    EXPECT_EQ(host.load_module("/no/such/dir/thing.so").error(),
              "/no/such/dir/thing.so: no such module file");
    // A shared library without ext_main: the host library itself.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&gensym), &info), 0);
    std::string lib = info.dli_fname;
    EXPECT_EQ(host.load_module(lib).error(), lib + ": no ext_main entry point");
    // A file that is not a library at all.
    auto path = std::filesystem::temp_directory_path() /
                ("vyr_not_a_module_" + std::to_string(getpid()) + ".so");
    std::ofstream(path) << "not a library\n";
    std::string error = host.load_module(path.string()).error();
    EXPECT_TRUE(error.starts_with(path.string() + ": cannot load: ")) << error;
    std::filesystem::remove(path);
}
