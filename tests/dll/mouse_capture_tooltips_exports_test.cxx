// Mouse rectangles after start-up in the built library, driven by the child
// window's own messages: the press, the release and the end of the capture, the
// nested and overlapping rectangles, the event ranges, tooltips shown and hidden,
// and touch messages that Wine cannot fill.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "test_support/library.hxx"

namespace {

using MouseDll = LibraryExports;


struct Fired {
    MOUSERECT* rect;
    DWORD action;
};
std::vector<Fired> g_fired;
void __stdcall record_fire(MOUSECALLBACK* record, DWORD action) { g_fired.push_back({record->rect, action}); }
std::vector<DWORD> g_events;
DWORD __stdcall record_event(DWORD code, DWORD, DWORD, void*) {
    g_events.push_back(code);
    return 0;
}
bool seen(DWORD code) { return std::find(g_events.begin(), g_events.end(), code) != g_events.end(); }

std::vector<DWORD> actions_of(const MOUSERECT* rect) {
    std::vector<DWORD> out;
    for (const Fired& f : g_fired)
        if (f.rect == rect) out.push_back(f.action);
    return out;
}

TEST_F(MouseDll, RectanglesCapturesTooltipsAndTouch) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto sense = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto sense_param = proc<decltype(&mouse_sense_register_param)>("mouse_sense_register_param");
    auto update = proc<decltype(&mouse_sense_update)>("mouse_sense_update");
    auto unsense = proc<decltype(&mouse_sense_unregister)>("mouse_sense_unregister");
    auto tip_text = proc<decltype(&mouse_sense_set_tooltip_text)>("mouse_sense_set_tooltip_text");
    auto shown_tip = proc<decltype(&mouse_sense_get_displayed_tooltip)>("mouse_sense_get_displayed_tooltip");
    auto fire = proc<decltype(&MouseRectFireClick)>("MouseRectFireClick");
    auto captured = proc<decltype(&mouse_get_captured_rectangle)>("mouse_get_captured_rectangle");
    auto touch = proc<decltype(&get_touch_position)>("get_touch_position");
    auto sample = proc<decltype(&get_buffered_touch_data)>("get_buffered_touch_data");
    ASSERT_TRUE(open && close && hwnd && sense && sense_param && update && unsense && tip_text &&
                shown_tip && fire && captured && touch && sample);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, record_event});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);
    SetForegroundWindow(main);
    SetActiveWindow(main);

    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    ASSERT_TRUE(IsWindow(child));
    auto send = [&](UINT message, WPARAM wparam, LONG x, LONG y) {
        return SendMessageA(child, message, wparam, MAKELPARAM(x, y));
    };

    // A capturing rectangle; a parent rectangle at (100, 0) with one child; two overlapping plain ones.
    constexpr DWORD kCapture = MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEFTRELEASE | MOUSE_LEAVE;
    MOUSERECT list[] = {
        {MOUSERECT_PLAIN, 0, 0, 39, 39, 0, 0, kCapture, 0, record_fire, nullptr},
        {MOUSERECT_PARENT, 100, 0, 59, 59, 0, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
        {MOUSERECT_PLAIN, 10, 10, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
        {MOUSERECT_END_CHILDREN, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr},
        {MOUSERECT_PLACEHOLDER, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr},
        {MOUSERECT_PLAIN, 0, 60, 49, 29, 0, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
        {MOUSERECT_PLAIN, 20, 60, 49, 29, 0, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr},
        {MOUSERECT_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
    ASSERT_EQ(0, sense(&w, list, 0, 0));
    ASSERT_NE(nullptr, list[0].registration);
    EXPECT_EQ(40, list[0].registration->right) << "x + cx + 1";
    EXPECT_EQ(nullptr, list[4].registration) << "placeholders are skipped";
    HWND tooltip = FindWindowA("tooltips_class32", nullptr);
    EXPECT_TRUE(tooltip) << "the first list made the window's tooltip";

    // Press and release: the press captures, the release fires and the capture ends with its notice.
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    send(WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE, MOUSE_LEAVE, MOUSE_LEFTRELEASE}), actions_of(&list[0]))
        << "the capture of a press without a held button ends at once";
    EXPECT_EQ(nullptr, captured());
    EXPECT_NE(child, GetCapture()) << "the system capture is released";

    // Inside the parent's box: its child where it lies, the parent itself elsewhere; overlaps: the later one.
    struct Click {
        LONG x, y;
        int index;  // -1: nothing fires
    };
    for (const Click& c : {Click{115, 15, 2}, Click{150, 50, 1}, Click{30, 70, 6}, Click{5, 70, 5}, Click{80, 95, -1},
                           Click{300, 5, -1}}) {
        g_fired.clear();
        send(WM_LBUTTONDOWN, MK_LBUTTON, c.x, c.y);
        send(WM_LBUTTONUP, 0, c.x, c.y);
        if (c.index < 0) {
            EXPECT_TRUE(g_fired.empty()) << c.x << ", " << c.y;
        } else {
            ASSERT_EQ(1u, g_fired.size()) << c.x << ", " << c.y;
            EXPECT_EQ(&list[c.index], g_fired[0].rect) << c.x << ", " << c.y;
        }
    }

    // A list moved by its update fires at its new place.
    list[5].x = 150;
    list[6].x = 150;
    ASSERT_EQ(0, update(&w, list));
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 160, 70);
    ASSERT_EQ(1u, g_fired.size());
    EXPECT_EQ(&list[6], g_fired[0].rect);
    MOUSERECT stranger[2] = {{MOUSERECT_PLAIN, 0, 0, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0, record_fire, nullptr}, {}};
    EXPECT_EQ(-1, update(&w, stranger));
    EXPECT_EQ(-1, unsense(&w, stranger));

    // Event ids: inside a range the host hears of the press, outside it nothing fires at all.
    MOUSERECT events[] = {{MOUSERECT_PLAIN, 0, 100, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0x107F2, record_fire, nullptr},
                          {MOUSERECT_PLAIN, 20, 100, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0x107F3, record_fire, nullptr},
                          {}};
    ASSERT_EQ(0, sense_param(&w, events, 0, 0, 77, FALSE));
    EXPECT_EQ(77u, events[0].registration->user_parameter);
    g_events.clear();
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 105);
    send(WM_LBUTTONDOWN, MK_LBUTTON, 25, 105);
    pump_messages();
    EXPECT_TRUE(seen(0x107F2));
    EXPECT_FALSE(seen(0x107F3));
    EXPECT_TRUE(g_fired.empty()) << "an event rectangle has no callback call, an id out of range nothing";
    // Fired directly: the action must be one it answers.
    MOUSECALLBACK record{};
    g_events.clear();
    EXPECT_EQ(0, fire(&events[0], MOUSE_LEFTSINGLE, &record));
    EXPECT_EQ(E_FAIL, fire(&events[0], MOUSE_RIGHTSINGLE, &record));
    pump_messages();
    EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), DWORD{0x107F2}));
    EXPECT_EQ(0, unsense(&w, events));

    // Tooltips: the rectangle under the mouse with a text of its own is the one shown; off it, none.
    MOUSERECT tips[] = {{MOUSERECT_PLAIN, 0, 130, 49, 19, 0, 0, MOUSE_MOVE, 0, record_fire, nullptr}, {}};
    ASSERT_EQ(0, sense_param(&w, tips, 0, 0, 5, FALSE));
    const std::string long_text(120, 'x');
    EXPECT_EQ(0, tip_text(&w, &tips[0], long_text.c_str()));
    EXPECT_EQ(80u, std::string(tips[0].registration->tooltip_text).size()) << "at most 80 characters are kept";
    EXPECT_EQ(0, tip_text(&w, &tips[0], (long_text + "y").c_str())) << "the same first 80 characters: no change";
    EXPECT_EQ(-1, tip_text(nullptr, &tips[0], "t"));
    EXPECT_EQ(-1, tip_text(&w, &stranger[0], "t"));
    send(WM_MOUSEMOVE, 0, 300, 90);  // the first update after an unregistration shows nothing
    send(WM_MOUSEMOVE, 0, 10, 135);
    MOUSERECT* shown = nullptr;
    DWORD parameter = 0;
    ASSERT_EQ(0, shown_tip(&w, &shown, &parameter));
    EXPECT_EQ(&tips[0], shown);
    EXPECT_EQ(5u, parameter);
    ASSERT_EQ(0, shown_tip(nullptr, &shown, &parameter));
    EXPECT_EQ(&tips[0], shown) << "the current tooltip context";
    send(WM_MOUSEMOVE, 0, 300, 90);
    ASSERT_EQ(0, shown_tip(&w, &shown, &parameter));
    EXPECT_EQ(nullptr, shown);
    send(WM_MOUSEMOVE, 0, 10, 135);
    EXPECT_EQ(0, unsense(&w, tips));
    ASSERT_EQ(0, shown_tip(&w, &shown, &parameter));
    EXPECT_EQ(nullptr, shown) << "an unregistered list's tooltip is hidden";
    AWIND closed{};
    EXPECT_EQ(-1, shown_tip(&closed, &shown, &parameter));

    // Touch: Wine never delivers WM_TOUCH and its touch functions fail, so the buffer is filled only by the
    // library's touch seam (its unit tests); a message with a handle that names no touch input is ignored.
    SendMessageA(child, WM_TOUCH, 3, 0x12345678);
    PIXPOINT p{};
    BOOL contact = TRUE;
    EXPECT_EQ(-1, touch(1, &w, &p, &contact));
    TOUCH_DATA data{};
    EXPECT_FALSE(sample(1, &data));
    EXPECT_FALSE(sample(0, &data));

    // A replayed message reaches the rectangles as the window's own does, at the position given.
    auto replay = proc<decltype(&mouse_redispatch_message)>("mouse_redispatch_message");
    ASSERT_TRUE(replay);
    MOUSE_RAW_MESSAGE raw{child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(115, 15)};
    g_fired.clear();
    EXPECT_EQ(0, replay(&raw, &w, nullptr, nullptr, nullptr, FALSE, nullptr, nullptr, 0, 0, 0));
    ASSERT_EQ(1u, g_fired.size());
    EXPECT_EQ(&list[2], g_fired[0].rect);
    const PIXPOINT at{160, 70};
    g_fired.clear();
    EXPECT_EQ(0, replay(&raw, &w, nullptr, nullptr, &at, FALSE, nullptr, nullptr, 0, 0, 0));
    ASSERT_EQ(1u, g_fired.size());
    EXPECT_EQ(&list[6], g_fired[0].rect);
    raw.message = WM_MBUTTONDOWN;  // answered by no rectangle
    g_fired.clear();
    EXPECT_EQ(MOUSE_NOT_TAKEN, replay(&raw, &w, nullptr, nullptr, nullptr, FALSE, nullptr, nullptr, 0, 0, 0));
    raw.message = WM_LBUTTONDOWN;
    EXPECT_EQ(MOUSE_NOT_TAKEN, replay(&raw, nullptr, nullptr, nullptr, nullptr, FALSE, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(MOUSE_NOT_TAKEN, replay(&raw, &w, nullptr, nullptr, nullptr, FALSE, nullptr, nullptr, 0, 33, 0));
    w.flags |= AWIND_FLAG_NO_MOUSE;
    EXPECT_EQ(0, replay(&raw, &w, nullptr, nullptr, nullptr, FALSE, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(-1, send(WM_LBUTTONDOWN, MK_LBUTTON, 115, 15)) << "a window without mouse input refuses presses";
    w.flags &= ~AWIND_FLAG_NO_MOUSE;
    EXPECT_TRUE(g_fired.empty());

    // The cursor's position in the window's client pixels, and whether it is over another window.
    auto position = proc<decltype(&mouse_get_current_position)>("mouse_get_current_position");
    ASSERT_TRUE(position);
    POINT over{20, 25};
    ClientToScreen(child, &over);
    SetCursorPos(over.x, over.y);
    PIXPOINT cursor{};
    DWORD state = 0xFFFFFFFF;
    EXPECT_EQ(0, position(&w, &cursor, &state));
    EXPECT_EQ(20, cursor.x);
    EXPECT_EQ(25, cursor.y);
    EXPECT_EQ(0u, state) << "no button or key is down";
    EXPECT_EQ(0, position(nullptr, &cursor, nullptr));
    EXPECT_EQ(over.x, cursor.x) << "screen pixels without a window";
    POINT beside{20, 25};
    ClientToScreen(hwnd(&w), &beside);
    SetCursorPos(beside.x + 500, beside.y);
    EXPECT_EQ(MOUSE_NOT_OVER_WINDOW, position(&w, &cursor, nullptr));
    EXPECT_EQ(520, cursor.x);
    EXPECT_EQ(-1, position(&closed, &cursor, nullptr));

    // The last list gone, the tooltip window goes with it.
    EXPECT_EQ(0, unsense(&w, list));
    EXPECT_EQ(-1, unsense(&w, list));
    EXPECT_FALSE(IsWindow(tooltip));
    g_fired.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    EXPECT_TRUE(g_fired.empty());

    close(&w);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MouseDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("mouse_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MouseDll.RectanglesCapturesTooltipsAndTouch --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace
