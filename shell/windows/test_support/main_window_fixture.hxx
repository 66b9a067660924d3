// Tests of the main window run with a real QVWXMAIN window of the test program,
// a settings file of their own, the registration points filled by a recording
// application state, and the host's event callback recording every event.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace main_window_test {

struct HostEvent {
    DWORD code;
    DWORD parameter;
    DWORD source;
    void* data;
};

// What the application state would hold, and what the main window did to it.
struct FakeApplication {
    int maximized = 2;
    BOOL busy = FALSE;
    BOOL startup_complete = TRUE;
    BOOL modules_callable = TRUE;
    BOOL exiting = FALSE;
    BOOL wait_shown = FALSE;
    LONG hide_countdown = 0;
    int settings[4] = {0, 1, 0, 1};  // HideMenuNormal, HideMenuFullscreen, AlwaysHideMenuFullscreen, CursorAutoHide
    // Host events, and the answer the host gives.
    std::vector<HostEvent> events;
    DWORD host_answer = 1;
    // The actions asked for, in order ("close_callback", "menu_bar_show(1)", ...).
    std::vector<std::string> calls;
};
FakeApplication& app();

// Fills every registration point with the fake; puts the library's own back.
void install_fake_application();
void remove_fake_application();
bool register_main_class();

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the QVWXMAIN window at 20000, 20000 (parked), as start-up does, and
    // gives its object the saved rectangle 100, 100, 900, 700.
    void create_window(int width = 800, int height = 600);
    // The display device manager of the 2D graphics stand-in for the window.
    void create_device_manager();
    // Takes the window out of the parked state onto the screen.
    void show_on_screen();
    void destroy_window();
    // Removes and dispatches every waiting message (the quit message too).
    static void pump();
    LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return SendMessageA(window_, message, wparam, lparam);
    }
    // The event codes the host received since the last clear.
    static std::vector<DWORD> event_codes();
    // A [MAIN] value of the settings file as the system's profile reader sees it ("<absent>" when none).
    std::string main_value(const char* key) const;
    void write_settings(const std::string& text) const;

    // The stand-ins' logs.
    static std::vector<std::string> viewwindow_log();
    // The shared log of the other stand-ins: one module's entries, or all of them.
    static std::vector<std::string> module_log(const char* module = nullptr);
    static std::vector<std::string> graphics2d_log() { return module_log("graphics2d"); }
    static void clear_logs();
    static bool contains(const std::vector<std::string>& log, const std::string& entry);

    shell::MainWindow* object() const { return shell::main_window_object(); }

    std::string dir_;
    std::string settings_;
    HWND window_ = nullptr;
};

// A plain window class for children and floating windows that records what it is sent.
struct RecordingWindows {
    static HWND create(const char* class_name, HWND parent, DWORD style, DWORD ex_style = 0);
    static std::vector<UINT> messages(HWND window);
    static int count(HWND window, UINT message);
    static void clear_messages();
    // Destroys the windows and unregisters the classes.
    static void clear();
};

}  // namespace main_window_test
