// Mouse rectangles after start-up in the built library, driven by the child window's
// messages and the main window's poll: a held button repeating while it stays down, a
// capture polled while held, raw rectangles, the wheel over a pair of arrow buttons,
// a callback that lets go of its own list, parameters updated, a tooltip's text
// changed while it shows, help relayed to the tooltip and the cursor's hide counter.
#include <string>
#include <vector>

#include "appframe/main_window.h"
#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "test_support/library.hxx"

namespace {

using MouseRepeatDll = LibraryExports;

struct Fired {
    MOUSERECT* rect;
    DWORD action;
    DWORD parameter;
};
std::vector<Fired> g_fired;
void __stdcall record_fire(MOUSECALLBACK* record, DWORD action) {
    g_fired.push_back({record->rect, action, record->user_parameter});
}

// A callback that unregisters the list it belongs to.
using Unsense = int(__stdcall*)(AWIND*, MOUSERECT*);
Unsense g_unsense = nullptr;
AWIND* g_window = nullptr;
MOUSERECT* g_own_list = nullptr;
void __stdcall let_go(MOUSECALLBACK* record, DWORD action) {
    g_fired.push_back({record->rect, action, 0});
    g_unsense(g_window, g_own_list);
}

// The left button as the system sees it.
void left_button(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
    for (int i = 0; i < 2000 && (GetAsyncKeyState(VK_LBUTTON) < 0) != down; ++i) {  // 10 s at most
        Sleep(5);
        LibraryExports::pump_messages();
    }
}

int count(MOUSERECT* rect, DWORD action) {
    int n = 0;
    for (const Fired& f : g_fired) n += f.rect == rect && f.action == action;
    return n;
}

TEST_F(MouseRepeatDll, RepeatsRawArrowsAndTooltips) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto sense = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto sense_param = proc<decltype(&mouse_sense_register_param)>("mouse_sense_register_param");
    auto update_param = proc<decltype(&mouse_sense_update_param)>("mouse_sense_update_param");
    auto unsense = proc<decltype(&mouse_sense_unregister)>("mouse_sense_unregister");
    auto tip_text = proc<decltype(&mouse_sense_set_tooltip_text)>("mouse_sense_set_tooltip_text");
    auto shown_tip = proc<decltype(&mouse_sense_get_displayed_tooltip)>("mouse_sense_get_displayed_tooltip");
    auto help_set = proc<decltype(&mouse_sense_help_set)>("mouse_sense_help_set");
    auto hide_reset = proc<decltype(&mouse_reset_hide_counter)>("mouse_reset_hide_counter");
    auto captured = proc<decltype(&mouse_get_captured_rectangle)>("mouse_get_captured_rectangle");
    ASSERT_TRUE(open && close && hwnd && sense && sense_param && update_param && unsense && tip_text && shown_tip &&
                help_set && hide_reset && captured);
    g_unsense = unsense;
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);
    SetForegroundWindow(main);
    SetActiveWindow(main);
    SendMessageA(main, WM_ACTIVATEAPP, TRUE, 0);
    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    g_window = &w;
    HWND child = hwnd(&w);
    auto send = [&](UINT message, WPARAM wparam, LONG x, LONG y) {
        return SendMessageA(child, message, wparam, MAKELPARAM(x, y));
    };
    auto poll = [&](int times) {
        for (int i = 0; i < times; ++i) SendMessageA(main, WM_SIM_MOUSE_POLL, 0, 0);
    };

    // A repeating button fires again at the polls while the button is down (after a delay), and stops
    // when it is released; a capture polled while held calls its rectangle at every poll of its period.
    constexpr DWORD kRepeat = MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT;
    constexpr DWORD kPolled = MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_POLL_WHILE_CAPTURED;
    MOUSERECT list[] = {{MOUSERECT_PLAIN, 0, 0, 39, 39, 0, 0, kRepeat, 0, record_fire, nullptr},
                        {MOUSERECT_PLAIN, 50, 0, 39, 39, 0, 0, kPolled, 0, record_fire, nullptr},
                        {MOUSERECT_PLAIN, 100, 0, 39, 39, 0, 0, MOUSE_RAW, 0, record_fire, nullptr},
                        {MOUSERECT_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
    ASSERT_EQ(0, sense_param(&w, list, 0, 0, 7, FALSE));
    left_button(true);
    ASSERT_LT(GetAsyncKeyState(VK_LBUTTON), 0) << "the system holds the left button";
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    ASSERT_EQ(1, count(&list[0], MOUSE_LEFTSINGLE));
    poll(40);
    const int repeats = count(&list[0], MOUSE_LEFTSINGLE) - 1;
    EXPECT_GT(repeats, 0) << "repeated while held";
    EXPECT_LT(repeats, 40) << "after a delay";
    left_button(false);
    poll(1);
    g_fired.clear();
    poll(20);
    EXPECT_EQ(0, count(&list[0], MOUSE_LEFTSINGLE)) << "released: no more repeats";
    // The polled capture.
    left_button(true);
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 10);
    ASSERT_EQ(&list[1], captured());
    poll(10);
    EXPECT_GT(count(&list[1], MOUSE_LEFTDRAG), 0) << "called at the polls of its capture";
    left_button(false);
    send(WM_LBUTTONUP, 0, 60, 10);
    poll(1);
    EXPECT_EQ(nullptr, captured());

    // A raw rectangle takes every mouse message as it comes, with its parameter; updated, the new one.
    g_fired.clear();
    send(WM_MOUSEMOVE, 0, 110, 10);
    send(WM_RBUTTONDOWN, MK_RBUTTON, 110, 10);
    ASSERT_EQ(2, count(&list[2], MOUSE_RAW));
    EXPECT_EQ(7u, g_fired[0].parameter);
    ASSERT_EQ(0, update_param(&w, list, 55));
    g_fired.clear();
    send(WM_MOUSEMOVE, 0, 111, 10);
    ASSERT_EQ(1, count(&list[2], MOUSE_RAW));
    EXPECT_EQ(55u, g_fired[0].parameter);
    EXPECT_EQ(-1, update_param(&w, nullptr, 1));
    EXPECT_EQ(0, unsense(&w, list));

    // The wheel over a pair of arrow buttons: up over the up arrow presses it, down over it the down arrow.
    MOUSERECT arrows[] = {{MOUSERECT_PLAIN, 0, 0, 19, 19, 1, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
                          {MOUSERECT_PLAIN, 0, 20, 19, 19, 2, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
                          {}};
    ASSERT_EQ(0, sense(&w, arrows, 0, 0));
    auto wheel = [&](LONG x, LONG y, short delta) {
        POINT p{x, y};
        ClientToScreen(child, &p);
        g_fired.clear();
        SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
    };
    wheel(5, 5, 120);
    EXPECT_EQ(1, count(&arrows[0], MOUSE_LEFTSINGLE));
    wheel(5, 5, -120);
    EXPECT_EQ(1, count(&arrows[1], MOUSE_LEFTSINGLE)) << "down over the up arrow: the down arrow";
    EXPECT_EQ(0, count(&arrows[0], MOUSE_LEFTSINGLE));
    wheel(5, 25, 120);
    EXPECT_EQ(1, count(&arrows[0], MOUSE_LEFTSINGLE)) << "up over the down arrow: back to the up arrow";
    EXPECT_EQ(0, unsense(&w, arrows));

    // A callback that lets go of its own list: the press ends there, nothing more of it is called.
    MOUSERECT own[] = {{MOUSERECT_PLAIN, 0, 0, 39, 39, 0, 0, kRepeat, 0, let_go, nullptr}, {}};
    g_own_list = own;
    ASSERT_EQ(0, sense(&w, own, 0, 0));
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    EXPECT_EQ(1u, g_fired.size());
    EXPECT_EQ(-1, unsense(&w, own)) << "gone already";
    poll(30);
    EXPECT_EQ(1u, g_fired.size()) << "not held for repeats";

    // A tooltip's text changed while it shows is shown at once; help relays the mouse to the tooltip.
    MOUSERECT tips[] = {{MOUSERECT_PLAIN, 0, 0, 49, 19, 0, 0, MOUSE_MOVE, 0, record_fire, nullptr}, {}};
    ASSERT_EQ(0, sense_param(&w, tips, 0, 0, 3, FALSE));
    ASSERT_EQ(0, tip_text(&w, &tips[0], "first"));
    send(WM_MOUSEMOVE, 0, 300, 90);
    send(WM_MOUSEMOVE, 0, 10, 5);
    MOUSERECT* shown = nullptr;
    ASSERT_EQ(0, shown_tip(&w, &shown, nullptr));
    ASSERT_EQ(&tips[0], shown);
    EXPECT_EQ(0, tip_text(&w, &tips[0], "second"));
    EXPECT_EQ(std::string("second"), tips[0].registration->tooltip_text);
    EXPECT_EQ(0, tip_text(&w, &tips[0], nullptr)) << "taken away";
    EXPECT_EQ(nullptr, tips[0].registration->tooltip_text);
    EXPECT_EQ(0, help_set(1));
    g_fired.clear();
    send(WM_MOUSEMOVE, 0, 12, 6);
    EXPECT_EQ(1, count(&tips[0], MOUSE_MOVE)) << "the rectangles still hear the mouse";
    EXPECT_EQ(0, help_set(0));
    EXPECT_EQ(0, unsense(&w, tips));

    // The hide counter: reset to 100, the old value returned.
    hide_reset();
    EXPECT_EQ(100, hide_reset());

    close(&w);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MouseRepeatDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("mouserepeat_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MouseRepeatDll.RepeatsRawArrowsAndTooltips --child -CFGDIR:" +
                                         folder));
}

}  // namespace
