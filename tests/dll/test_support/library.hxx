// Fixture for tests that load the built DLL the way the host does and reach it
// only through its export table.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "test_support.hxx"

class LibraryExports : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!module_) module_ = LoadLibraryA((test_support::bin_dir() + "appframe.dll").c_str());
    }
    template <typename T>
    static T proc(const char* name) {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    // Fails the test for every name the library does not export undecorated.
    static void expect_exports(std::initializer_list<const char*> names) {
        ASSERT_NE(nullptr, module_);
        for (const char* name : names) EXPECT_NE(nullptr, proc<FARPROC>(name)) << name;
    }
    // The content and scenery installation keys that start-up checks.
    static void create_install_keys() {
        for (const char* product : {"Velatrix v3 Content", "Velatrix v3 Scenery"}) {
            HKEY key = nullptr;
            const std::string path = std::string("SOFTWARE\\Wow6432Node\\Kestrom\\") + product;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS)
                RegCloseKey(key);
        }
    }
    static inline HMODULE module_ = nullptr;
};
