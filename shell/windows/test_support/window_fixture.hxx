// Fixture for the window layer's tests: a main window, the application-window
// classes, scripted display devices of the 2D graphics stand-in, and window
// procedures that do what the child, frame and 3D-dialog procedures do when
// their windows are made (record the window in the block, set "SimAWind").
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "appframe/windows.h"
#include "standins/graphics2d/control.h"
#include "standins/log/control.h"

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline void PrintTo(const RECT& r, std::ostream* out) {
    *out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace window_test {

// A message one of the fixture's procedures received.
struct Received {
    HWND window;
    UINT message;
    LPARAM lparam;
};

// A test's own entry in the shared log, read back as "note <text>".
void note(const std::string& text);
// A pointer as the stand-ins write it into their logs.
std::string pointer_text(const void* pointer);
// The windows sharing the back buffer of the surface id, as the buffer table holds them; -1 without a record.
int shared_buffer_members(DWORD surface_id);

class WindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the devices by these monitors and remakes the manager and main
    // window; the main window spans the monitors (a pop-up at the virtual origin).
    void use_devices(const std::vector<RECT>& monitors);
    // A zero-filled record, closed at tear-down when still open.
    AWIND* record(DWORD layer = 5, DWORD flags = AWIND_FLAG_SHOWN, const char* title = "window");
    // A record opened as a docked window at (x, y, w, h) of device window `device`.
    AWIND* open_on_device(int device, int x, int y, int w, int h, DWORD layer = 5,
                          DWORD flags = AWIND_FLAG_SHOWN, const char* title = "window");
    HWND device_window(int device);
    STANDIN_G2D_DEVICE_STATE device_state(int device);
    // The 2D graphics stand-in's entries of the shared log and the notes.
    std::vector<std::string> g2d_log();
    // One module's entries of the shared log, in order.
    static std::vector<std::string> log_of(const char* module);
    // Messages the fixture's procedures received with this number.
    std::vector<Received> received(UINT message) const;

    HWND main_ = nullptr;
    std::vector<std::unique_ptr<AWIND>> records_;
};

}  // namespace window_test
