// Fixture for tests that load the built DLL the way the host does and reach it
// only through its export table.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

#include "appframe/application.h"
#include "appframe/menus.h"
#include "appframe/windows.h"
#include "standins/support/control.hxx"
#include "test_support.hxx"

// How many of one stand-in's entries in the shared log hold the text (in a fixture derived from
// LibraryExports, call it as ::standin_logged: the fixture's own looks through every module's log).
inline int standin_logged(const char* module, const std::string& text) {
    const std::vector<std::string> log = standin::shared_log_of(module);
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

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
    // Starts the application in the built library as the host does (install keys, the host's
    // callbacks, initialise) with its menu bar; null, with a failure, when it does not start.
    static IApplication* start_application(const APPOPEN& callbacks) {
        create_install_keys();
        auto get = proc<IApplication*(__stdcall*)()>("GetApplication");
        auto open = proc<DWORD(__stdcall*)(const APPOPEN*)>("application_open");
        auto create_menu = proc<decltype(&menu_create)>("menu_create");
        EXPECT_TRUE(get && open && create_menu);
        if (!get || !open || !create_menu) return nullptr;
        IApplication* application = get();
        open(&callbacks);
        EXPECT_EQ(0u, application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, nullptr, 1));
        EXPECT_EQ(0u, create_menu());
        return testing::Test::HasFailure() ? nullptr : application;
    }
    // A shown, resizable record placed in pixels at (10, 30), 200 x 100.
    static AWIND child_record() {
        AWIND w{};
        w.title = "child";
        w.layer = 5;
        w.flags = AWIND_FLAG_SHOWN | AWIND_FLAG_PIXEL_PLACED | AWIND_FLAG_RESIZABLE;
        w.rect = {10, 30, 200, 100};
        return w;
    }
public:
    // Dispatches every message waiting for this thread.
    static void pump_messages() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Whether a stand-in module logged a call whose text holds the words, case ignored: the modules'
    // shared log, and the view module's own.
    static bool standin_logged(std::string words) {
        CharUpperA(words.data());
        const char* const logs[][3] = {{"standinlog.dll", "standin_log_count", "standin_log_get"},
                                       {"viewwindow.dll", "standin_viewwindow_log_count", "standin_viewwindow_log_get"}};
        for (const auto& log : logs) {
            HMODULE module = GetModuleHandleA(log[0]);
            auto count = reinterpret_cast<int(__stdcall*)()>(reinterpret_cast<void*>(GetProcAddress(module, log[1])));
            auto get = reinterpret_cast<int(__stdcall*)(int, char*, int)>(
                reinterpret_cast<void*>(GetProcAddress(module, log[2])));
            if (!count || !get) continue;
            char entry[512];
            for (int i = 0; i < count(); ++i) {
                if (get(i, entry, sizeof entry) <= 0) continue;
                CharUpperA(entry);
                if (std::string(entry).find(words) != std::string::npos) return true;
            }
        }
        return false;
    }
    // A host frame callback that ends the run at its first frame.
    static void __stdcall exit_at_first_frame() { proc<DWORD(__stdcall*)(DWORD)>("application_exit")(1); }

protected:
    static inline HMODULE module_ = nullptr;
};
