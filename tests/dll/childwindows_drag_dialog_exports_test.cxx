// Application windows after start-up in the built library, driven by their messages:
// a docked window dragged and resized through its shadow window (snapped to a
// neighbour, held to its limits, dropped on its device with the rubber band drawn),
// the device windows left and taken again around a lost desktop, a 3D dialog tied to a
// record and driven by its own messages, a context menu deferred while the window is
// locked, the pen's double click, the frame, the screenshot, the placement functions
// and the windows' assignment to their devices.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appframe/configuration.h"
#include "appframe/main_window.h"
#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "standins/graphics2d/control.h"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "test_support/library.hxx"

namespace {

using ChildDragDll = LibraryExports;

constexpr DWORD kContextMenuBefore = 0x20002;  // the host hears of a context menu about to open

struct Fired {
    MOUSERECT* rect;
    DWORD action;
};
std::vector<Fired> g_fired;
void __stdcall record_fire(MOUSECALLBACK* record, DWORD action) { g_fired.push_back({record->rect, action}); }
std::vector<DWORD> g_codes;
void __stdcall owner_callback(DWORD code, AWIND*, DWORD, DWORD) { g_codes.push_back(code); }
std::vector<DWORD> g_events;
DWORD __stdcall record_event(DWORD code, DWORD, DWORD, void*) {
    g_events.push_back(code);
    return 0;
}
int heard(DWORD code) {
    LibraryExports::pump_messages();
    return static_cast<int>(std::count(g_events.begin(), g_events.end(), code));
}
// The drag runs idle steps, and with them frames: the run may end only once the test is done.
bool g_may_exit = false;
void __stdcall exit_when_done() {
    if (g_may_exit) LibraryExports::exit_at_first_frame();
}
std::vector<AWIND*> g_drawn;
void APPFRAME_CALL record_drawn(AWIND* window, void*) { g_drawn.push_back(window); }

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}
// The window's place in its parent's client coordinates.
POINT place_in_parent(HWND window) {
    RECT r = window_rect(window);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top};
}

TEST_F(ChildDragDll, DragsDevicesDialogsAndMenus) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto open_ex = proc<decltype(&app_window_open_ex)>("app_window_open_ex");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto frame_of = proc<decltype(&app_window_floathwnd_get)>("app_window_floathwnd_get");
    auto set = proc<decltype(&app_window_set)>("app_window_set");
    auto update = proc<decltype(&app_window_update)>("app_window_update");
    auto get_placement = proc<decltype(&app_window_get_placement)>("app_window_get_placement");
    auto set_placement = proc<decltype(&app_window_set_placement)>("app_window_set_placement");
    auto parent_set = proc<decltype(&child_window_parent_set)>("child_window_parent_set");
    auto order_get = proc<decltype(&app_window_order_get)>("app_window_order_get");
    auto assign = proc<decltype(&AssignWindowsToDevices)>("AssignWindowsToDevices");
    auto enumerate = proc<decltype(&app_window_enumerate_layers)>("app_window_enumerate_layers");
    auto flip = proc<decltype(&app_window_flip)>("app_window_flip");
    auto rubberband = proc<decltype(&app_window_draw_rubberband)>("app_window_draw_rubberband");
    auto screenshot = proc<decltype(&app_window_capture_screenshot)>("app_window_capture_screenshot");
    auto dialog_open = proc<decltype(&app_window_dialog_open)>("app_window_dialog_open");
    auto dialog_close = proc<decltype(&app_window_dialog_close)>("app_window_dialog_close");
    auto is_dialog_message = proc<decltype(&app_window_is_dlg3d_message)>("app_window_is_dlg3d_message");
    auto lock = proc<decltype(&app_window_lock)>("app_window_lock");
    auto unlock = proc<decltype(&app_window_unlock)>("app_window_unlock");
    auto sense = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto unsense = proc<decltype(&mouse_sense_unregister)>("mouse_sense_unregister");
    auto int_set = proc<decltype(&configuration_int_set)>("configuration_int_set");
    ASSERT_TRUE(open && open_ex && close && hwnd && frame_of && set && update && get_placement && set_placement &&
                parent_set && order_get && assign && enumerate && flip && rubberband && screenshot && dialog_open &&
                dialog_close && is_dialog_message && lock && unlock && sense && unsense && int_set);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_when_done, record_event});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);
    SetForegroundWindow(main);
    SetActiveWindow(main);
    SendMessageA(main, WM_ACTIVATEAPP, TRUE, 0);
    STANDIN_G2D_DEVICE_STATE device{};
    ASSERT_TRUE(standin_graphics2d_device_state(0, &device));
    ASSERT_TRUE(IsWindow(device.window));

    // The pen's double click (the multiplier read when the window is made) reaches the rectangles once.
    ASSERT_EQ(0u, int_set("MOUSE", "EnableMouseMultiplier", 1));
    ASSERT_EQ(0u, int_set("MOUSE", "MouseMultiplierX", 1));
    ASSERT_EQ(0u, int_set("MOUSE", "MouseMultiplierY", 1));
    AWIND a = child_record(), b = child_record();
    a.callback = owner_callback;
    b.type = 2;
    b.rect = {300, 30, 150, 100};
    ASSERT_EQ(0, open(&a));
    ASSERT_EQ(0, open(&b));
    HWND ha = hwnd(&a), hb = hwnd(&b);
    ASSERT_EQ(device.window, GetParent(ha)) << "a docked window lives in its device's window";
    ASSERT_EQ(device.window, GetParent(hb));
    MOUSERECT list[] = {{MOUSERECT_PLAIN, 0, 0, 199, 99, 0, 0, MOUSE_LEFTDOUBLE, 0, record_fire, nullptr}, {}};
    ASSERT_EQ(0, sense(&a, list, 0, 0));
    g_fired.clear();
    SetMessageExtraInfo(static_cast<LPARAM>(0xFF515780));
    SendMessageA(ha, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    SetMessageExtraInfo(0);
    ASSERT_EQ(1u, g_fired.size()) << "sent once more to the window under the point, as a plain double click";
    EXPECT_EQ(MOUSE_LEFTDOUBLE, g_fired[0].action);
    EXPECT_EQ(0, unsense(&a, list));

    // Dragged by its caption through the shadow window: it snaps to the neighbour's edge within 15 pixels.
    const POINT grab{100, 50};
    POINT at = grab;
    ClientToScreen(ha, &at);
    SendMessageA(ha, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
    HWND shadow = FindWindowA("QVWXSHADOW", "Child Shadow");
    ASSERT_TRUE(IsWindow(shadow));
    auto move_shadow = [&](POINT screen) {
        POINT client = screen;
        ScreenToClient(shadow, &client);
        SendMessageA(shadow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    };
    // a spans 10..210; b starts at 300: a move of 80 puts a's right edge at 290, 10 short of b.
    move_shadow(POINT{at.x + 80, at.y + 5});
    const RECT band = window_rect(shadow);
    RECT b_screen = window_rect(hb);
    EXPECT_EQ(b_screen.left, band.right) << "snapped onto the neighbour's left edge";
    standin_log_clear();
    rubberband(&a);
    EXPECT_EQ(4, ::standin_logged("graphics2d", "0xFFFFFFE1)")) << "four bars of the rubber band";
    SendMessageA(shadow, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(IsWindow(shadow));
    EXPECT_EQ(device.window, GetParent(ha));
    EXPECT_EQ(300 - 200, place_in_parent(ha).x) << "dropped where the shadow was, against the neighbour";
    EXPECT_EQ(35, place_in_parent(ha).y);
    standin_log_clear();
    rubberband(&a);
    EXPECT_EQ(0, ::standin_logged("graphics2d", "0xFFFFFFE1)")) << "no drag: no band";
    // Dragged up to 5 pixels below the device's top edge: onto the edge.
    at = grab;
    ClientToScreen(ha, &at);
    SendMessageA(ha, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
    shadow = FindWindowA("QVWXSHADOW", "Child Shadow");
    ASSERT_TRUE(IsWindow(shadow));
    move_shadow(POINT{at.x, at.y - 30});
    EXPECT_EQ(window_rect(device.window).top, window_rect(shadow).top) << "the shadow snaps onto the edge";
    SendMessageA(shadow, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(20, place_in_parent(ha).y) << "a window not anchored to the top stays below the menu bar's 20";

    // Resized by its left border, below its minimum: the left edge comes back so that the width is the minimum.
    a.flags &= ~AWIND_FLAG_RESIZABLE;
    a.min_size = {120, 60};
    a.max_size = {400, 300};
    at = POINT{1, 50};
    ClientToScreen(ha, &at);
    SendMessageA(ha, WM_NCLBUTTONDOWN, HTLEFT, MAKELPARAM(at.x, at.y));
    shadow = FindWindowA("QVWXSHADOW", "Child Shadow");
    ASSERT_TRUE(IsWindow(shadow));
    const RECT start = window_rect(shadow);
    move_shadow(POINT{at.x + 150, at.y});
    RECT sized = window_rect(shadow);
    EXPECT_EQ(start.right, sized.right) << "the right edge stays";
    EXPECT_EQ(120, sized.right - sized.left) << "the minimum width";
    // Off the other way: the left edge goes beyond the device's client area and is held inside it.
    move_shadow(POINT{at.x - 5000, at.y});
    sized = window_rect(shadow);
    RECT device_screen = window_rect(device.window);
    EXPECT_GE(sized.left, device_screen.left - 1);
    EXPECT_LE(sized.right - sized.left, 401);
    SendMessageA(shadow, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(main));  // the capture lost: no drop
    EXPECT_FALSE(IsWindow(shadow));
    a.flags |= AWIND_FLAG_RESIZABLE;
    a.min_size = {};
    a.max_size = {};

    // The desktop gone while the application is deactivated: the listed docked windows leave their device's
    // window for the main window and come back to it when the application is active again.
    standin_viewwindow_window_add(&a, FALSE);
    standin_graphics2d_desktop_set(FALSE);
    SendMessageA(main, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(main, GetParent(ha));
    standin_graphics2d_desktop_set(TRUE);
    SendMessageA(main, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(device.window, GetParent(ha));
    standin_viewwindow_window_remove(&a);

    // A restyle after the record's change hides it; shown again it is back on its device.
    a.flags &= ~AWIND_FLAG_SHOWN;
    set(&a);
    EXPECT_FALSE(IsWindowVisible(ha));
    AWIND* first = &b;
    EXPECT_EQ(-1, order_get(&first, 5, 1)) << "a hidden window is not listed";
    EXPECT_EQ(nullptr, first) << "and null is written";
    a.flags |= AWIND_FLAG_SHOWN;
    set(&a);
    EXPECT_TRUE(IsWindowVisible(ha));
    // An update of a docked window marks its buffer as shown, and its paint blits it from the device.
    update(&a);
    standin_log_clear();
    RedrawWindow(ha, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GE(::standin_logged("graphics2d", "ShowPart("), 1) << "painted from the device";

    // The windows are assigned to their devices (a listed frameless one of the caller's without its window
    // is passed over); the frame draws them bottom up and presents the devices.
    AWIND listed = child_record();
    listed.type = 4;
    standin_viewwindow_window_add(&listed, FALSE);
    standin_log_clear();
    assign();
    standin_viewwindow_window_remove(&listed);
    EXPECT_GE(::standin_logged("graphics2d", ".AttachWindow()"), 2);
    g_drawn.clear();
    enumerate(record_drawn, nullptr, 0);
    EXPECT_NE(g_drawn.end(), std::find(g_drawn.begin(), g_drawn.end(), &a));
    EXPECT_NE(g_drawn.end(), std::find(g_drawn.begin(), g_drawn.end(), &b));
    ASSERT_TRUE(standin_graphics2d_device_state(0, &device));
    const int presented = device.presented;
    flip();
    ASSERT_TRUE(standin_graphics2d_device_state(0, &device));
    EXPECT_EQ(presented + 1, device.presented);

    // A context menu asked for while the window is locked waits for the window's own message.
    // A second lock without an unlock is refused and leaves no current device.
    ASSERT_EQ(0, lock(&a));
    EXPECT_EQ(device.id, standin_graphics2d_current_device());
    EXPECT_EQ(-1, lock(&a));
    EXPECT_EQ(-1, standin_graphics2d_current_device());
    g_events.clear();
    SendMessageA(ha, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(0, static_cast<int>(std::count(g_events.begin(), g_events.end(), DWORD{kContextMenuBefore})))
        << "not while locked";
    EXPECT_EQ(0, unlock(&a));
    EXPECT_EQ(1, heard(kContextMenuBefore)) << "the deferred menu opens";
    ASSERT_EQ(0, lock(&b));
    SendMessageA(hb, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    unlock(&b);
    close(&b);  // its deferred request goes with it
    g_events.clear();
    EXPECT_EQ(0, heard(kContextMenuBefore));
    // A rectangle with a help id opens the menu with its id as the target; the menu's close runs the
    // events chain for it.
    MOUSERECT help[] = {{MOUSERECT_PLAIN, 0, 0, 99, 99, 0, 77, MOUSE_LEFTSINGLE, 0, record_fire, nullptr}, {}};
    ASSERT_EQ(0, sense(&a, help, 0, 0));
    g_events.clear();
    POINT inside{20, 20};
    ClientToScreen(ha, &inside);
    SendMessageA(ha, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(1, heard(kContextMenuBefore));
    SendMessageA(ha, WM_SIM_MENU_CLOSED, 0, 0);
    EXPECT_EQ(0, unsense(&a, help));
    // A context menu message that the library did not queue is ignored.
    g_events.clear();
    SendMessageA(ha, WM_SIM_CONTEXT_MENU, 0, 0x41414141);
    EXPECT_EQ(0, heard(kContextMenuBefore));

    // The system's move loop of a child window, ended by the Escape waiting for it; other commands pass.
    PostMessageA(ha, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageA(ha, WM_SYSCOMMAND, SC_MOVE, 0);
    SendMessageA(ha, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsWindow(ha));

    // A docked window kept inside its device but larger than it ends undocked, marked to dock again; the
    // mark does nothing while it is undocked.
    AWIND big = child_record();
    big.flags |= AWIND_FLAG_KEEP_INSIDE;
    big.rect = {0, 40, 3000, 200};
    ASSERT_EQ(0, open(&big));
    EXPECT_TRUE(big.flags & AWIND_FLAG_UNDOCKED);
    EXPECT_EQ(1, big.reundock);
    SendMessageA(hwnd(&big), WM_SIM_REUNDOCK, 0, 0);
    EXPECT_TRUE(big.flags & AWIND_FLAG_UNDOCKED);
    close(&big);

    // Undocked with a floating place off every monitor: the frame comes where it can be seen.
    AWIND lost = child_record();
    lost.float_rect = {30000, 30000, 150, 90};
    ASSERT_EQ(0, open(&lost));
    proc<decltype(&app_window_undock)>("app_window_undock")(&lost);
    RECT lost_frame = window_rect(frame_of(&lost));
    EXPECT_NE(nullptr, MonitorFromRect(&lost_frame, MONITOR_DEFAULTTONULL));
    close(&lost);

    // Placement of the window the user sees, and re-parenting a plain window.
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(get_placement(&a, &placement));
    EXPECT_EQ(sizeof placement, placement.length);
    placement.rcNormalPosition.left += 7;
    placement.rcNormalPosition.right += 7;
    placement.length = 0;  // set again by the library
    EXPECT_TRUE(set_placement(&a, &placement));
    EXPECT_FALSE(get_placement(&a, nullptr));
    EXPECT_FALSE(set_placement(nullptr, &placement));
    HWND plain = CreateWindowExA(0, "STATIC", "plain", WS_CHILD, 0, 0, 10, 10, main, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(main, parent_set(plain, device.window)) << "the old parent";
    EXPECT_EQ(device.window, GetParent(plain));
    EXPECT_EQ(device.window, parent_set(plain, nullptr)) << "no new parent: the current one";
    EXPECT_EQ(nullptr, parent_set(nullptr, main));
    DestroyWindow(plain);

    // A window in a frame of the caller's: undocked in that frame, which stays when the window closes.
    HWND own = CreateWindowExA(0, "STATIC", "own frame", WS_POPUP | WS_VISIBLE, 500, 400, 220, 140, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    AWIND framed = child_record();
    framed.open_flags = AWIND_OPEN_OWN_FRAME;
    AWINDEX extra{own};
    ASSERT_EQ(0, open_ex(&framed, &extra));
    EXPECT_EQ(own, frame_of(&framed));
    EXPECT_TRUE(framed.flags & AWIND_FLAG_UNDOCKED) << "undocked in its frame";
    close(&framed);
    EXPECT_TRUE(IsWindow(own));
    DestroyWindow(own);
    AWIND plain_child = child_record();
    plain_child.open_flags = AWIND_OPEN_PLAIN_CHILD;
    AWINDEX into{device.window};
    ASSERT_EQ(0, open_ex(&plain_child, &into));
    EXPECT_EQ(nullptr, frame_of(&plain_child)) << "a plain child has no frame";
    close(&plain_child);

    // A screenshot of the main window through the device manager.
    const std::string shot = test_support::make_temp_dir("childdrag_shot") + "\\shot.bmp";
    DWORD width = 0, height = 0;
    EXPECT_EQ(S_OK, screenshot(&width, &height, shot.c_str()));
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(static_cast<DWORD>(client.right), width);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(shot.c_str()));
    EXPECT_EQ(E_FAIL, screenshot(&width, &height, nullptr));

    // A 3D dialog made by the view module and tied to a record: its own messages reach the record's
    // rectangles, its keys as the dialog key, and its wheel comes through the main loop's test.
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP | WS_VISIBLE, 600, 100, 160, 120, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(dialog);
    AWIND d{};
    d.title = "dialog";
    d.layer = 5;
    d.callback = owner_callback;
    d.rect = {0, 0, 160, 120};
    ASSERT_EQ(0, dialog_open(dialog, &d));
    EXPECT_EQ(&d, GetPropA(dialog, "SimAWind"));
    EXPECT_EQ(AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED | AWIND_FLAG_PIXEL_PLACED,
              d.flags & (AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED | AWIND_FLAG_PIXEL_PLACED));
    EXPECT_EQ(1u, d.surface_id) << "a dialog with a callback";
    EXPECT_EQ(1, d.reundock);
    EXPECT_EQ(-1, dialog_open(dialog, nullptr));
    EXPECT_EQ(129, SendMessageA(dialog, WM_GETDLGCODE, 0, 0));
    EXPECT_EQ(0, SendMessageA(dialog, WM_CHAR, 'x', 0));
    MOUSERECT dialog_list[] = {
        {MOUSERECT_PLAIN, 0, 0, 159, 119, 0, 0,
         MOUSE_LEFTSINGLE | MOUSE_DIALOG_KEY | MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN | MOUSE_RIGHTSINGLE, 0, record_fire,
         nullptr},
        {}};
    ASSERT_EQ(0, sense(&d, dialog_list, 0, 0));
    g_fired.clear();
    SendMessageA(dialog, WM_KEYDOWN, 'K', 0);
    ASSERT_EQ(1u, g_fired.size());
    EXPECT_EQ(MOUSE_DIALOG_KEY, g_fired[0].action);
    g_fired.clear();
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    POINT over{30, 30};
    ClientToScreen(dialog, &over);
    SendMessageA(dialog, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(over.x, over.y));
    ASSERT_EQ(2u, g_fired.size());
    EXPECT_EQ(MOUSE_LEFTSINGLE, g_fired[0].action);
    EXPECT_EQ(MOUSE_RIGHTSINGLE, g_fired[1].action) << "a non-client press reaches the rectangles";
    SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(over.x, over.y));
    SendMessageA(dialog, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(over.x, over.y));
    SendMessageA(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    g_fired.clear();
    MSG wheel{dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(over.x, over.y), 0, {}};
    EXPECT_EQ(1, is_dialog_message(&wheel));
    ASSERT_EQ(1u, g_fired.size());
    EXPECT_EQ(MOUSE_WHEEL_UP, g_fired[0].action);
    MSG elsewhere{dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(3000, 3000), 0, {}};
    EXPECT_EQ(0, is_dialog_message(&elsewhere));
    MSG not_wheel{dialog, WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y), 0, {}};
    EXPECT_EQ(0, is_dialog_message(&not_wheel));
    EXPECT_EQ(0, is_dialog_message(nullptr));
    SendMessageA(dialog, WM_MOVE, 0, 0);
    SetFocus(dialog);
    SendMessageA(dialog, WM_SIM_UPDATE, 0, 0);
    SendMessageA(dialog, WM_SIM_RECOMPUTE_BUFFER, 0, 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageA(dialog, WM_SIM_CONTEXT_MENU, 0, 0x41414141);  // not queued by the library: ignored
    EXPECT_EQ(0, unsense(&d, dialog_list));
    dialog_close(&d);
    EXPECT_EQ(nullptr, GetPropA(dialog, "SimAWind"));
    EXPECT_EQ(nullptr, d.private_data);
    dialog_close(&d);  // closed already: nothing
    g_fired.clear();
    SendMessageA(dialog, WM_KEYDOWN, 'K', 0);
    EXPECT_TRUE(g_fired.empty());
    DestroyWindow(dialog);

    close(&a);
    g_may_exit = true;
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ChildDragDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("childdrag_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ChildDragDll.DragsDevicesDialogsAndMenus --child -CFGDIR:" +
                                         folder));
}

}  // namespace
