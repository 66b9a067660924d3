// Fixture of the mouse tests: real child windows on the window layer's fixture,
// the mouse layer behind the child windows' points, an active main window, a
// scripted button word, recorded host events and rectangle callbacks.
#pragma once

#include <string>
#include <vector>

#include "appframe/mouse.h"
#include "shell/input/mouse.hxx"
#include "shell/windows/test_support/window_fixture.hxx"

namespace mouse_test {

struct Event {
    DWORD code, parameter, source;
    void* data;
};

struct Call {
    DWORD action;
    MOUSECALLBACK record;
    UINT message;  // 0 without a message
};

extern std::vector<Event> g_events;
extern std::vector<Call> g_calls;
extern DWORD g_buttons;
extern LONG g_hide;
void __stdcall record_callback(MOUSECALLBACK* record, DWORD action);

// A rectangle of kind 2 (or the given kind) at (x, y) of size w x h answering flags.
MOUSERECT rect(LONG x, LONG y, LONG w, LONG h, DWORD flags, DWORD kind = MOUSERECT_PLAIN);
inline MOUSERECT end(DWORD kind = MOUSERECT_END) { return MOUSERECT{kind, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}; }

class MouseFixture : public window_test::WindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // A child window of 200 x 100 at (10, 10) of the main window.
    AWIND* open(DWORD flags = AWIND_FLAG_SHOWN);
    HWND child(AWIND* w) { return shell::data_of(w)->child; }
    // A message to the child window at its client point (wheel and non-client points made screen points).
    LRESULT send(AWIND* w, UINT message, LONG x, LONG y, WPARAM wparam = 0);
    // The calls of the view-window stand-in's log that concern rectangles.
    std::vector<std::string> kit_log();
    std::vector<DWORD> actions() const;
};

}  // namespace mouse_test
