#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/resources/system_library.hxx"

namespace {

std::string module_folder(HMODULE module) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\'));
}

TEST(SystemLibrary, ComesFromTheSystemFolder) {
    char system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    for (const char* name : {"cabinet.dll", "WTSAPI32.DLL"}) {
        HMODULE module = platform::load_system_library(name);
        ASSERT_NE(nullptr, module) << name;
        EXPECT_EQ(0, lstrcmpiA(system, module_folder(module).c_str())) << name;
        FreeLibrary(module);
    }
}

TEST(SystemLibrary, MissingOrOverlongNamesFail) {
    EXPECT_EQ(nullptr, platform::load_system_library("no-such-library.dll"));
    const std::string longname(MAX_PATH, 'a');
    EXPECT_EQ(nullptr, platform::load_system_library(longname.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

}  // namespace
