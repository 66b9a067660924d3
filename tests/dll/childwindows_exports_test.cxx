// The child-window and back-buffer functions as the host and the other modules see
// them, and a child window's clicks after start-up reaching the modules around it.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/menus.h"
#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "standins/controls/control.h"
#include "standins/globaldata/control.h"
#include "standins/menurender/control.h"
#include "standins/panels/control.h"
#include "standins/scenario/control.h"
#include "standins/support/control.hxx"
#include "test_support/library.hxx"

TEST_F(LibraryExports, ChildWindowFunctionsAreExportedUndecorated) {
    expect_exports({"register_for_all_window_mouse_events", "unregister_for_all_window_mouse_events",
                    "app_window_compute_new_client", "app_window_render_offscreen_buffer_to_backbuffer"});
    EXPECT_EQ(nullptr, proc<FARPROC>("app_window_compute_new_client@4"));
}

TEST_F(LibraryExports, MouseListenerRegistrationAnswersOneAndNullRecordsAreIgnored) {
    auto reg = proc<decltype(&register_for_all_window_mouse_events)>("register_for_all_window_mouse_events");
    auto unreg = proc<decltype(&unregister_for_all_window_mouse_events)>("unregister_for_all_window_mouse_events");
    auto render = proc<decltype(&app_window_render_offscreen_buffer_to_backbuffer)>(
        "app_window_render_offscreen_buffer_to_backbuffer");
    auto compute = proc<decltype(&app_window_compute_new_client)>("app_window_compute_new_client");
    ASSERT_TRUE(reg && unreg && render && compute);
    EXPECT_EQ(1, reg(nullptr));
    EXPECT_EQ(1, unreg(nullptr));
    render(nullptr);
    compute(nullptr);
}

// After start-up in the built library, the clicks of a child window reach the modules around it.

namespace {

using ChildWindowModules = LibraryExports;

using standin::shared_log_of;
bool any_starts(const std::vector<std::string>& log, const std::string& prefix) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

using Exit = DWORD(__stdcall*)(DWORD);
Exit g_exit = nullptr;
void __stdcall exit_on_first_frame() { g_exit(1); }
std::vector<DWORD> g_actions;
void __stdcall rect_callback(MOUSECALLBACK*, DWORD action) { g_actions.push_back(action); }

TEST_F(ChildWindowModules, ChildClicksReachTheModules) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    g_exit = proc<Exit>("application_exit");
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto visible = proc<decltype(&menu_is_visible)>("menu_is_visible");
    auto sense = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto unsense = proc<decltype(&mouse_sense_unregister)>("mouse_sense_unregister");
    ASSERT_TRUE(g_exit && open && close && hwnd && visible && sense && unsense);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_on_first_frame, nullptr});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);
    SetForegroundWindow(main);
    SetActiveWindow(main);

    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    ASSERT_TRUE(IsWindow(child));
    // The class of the menu windows other modules make: the child windows' own procedure, on gray.
    WNDCLASSA menu_class{}, child_class{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "VLXMENUCHILD", &menu_class));
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "QVWXCHILD", &child_class));
    EXPECT_EQ(child_class.lpfnWndProc, menu_class.lpfnWndProc);
    EXPECT_EQ(GetStockObject(GRAY_BRUSH), menu_class.hbrBackground);
    EXPECT_EQ(0x400Bu, menu_class.style);
    auto screen = [&](LONG x, LONG y) {
        POINT p{x, y};
        ClientToScreen(child, &p);
        return MAKELPARAM(p.x, p.y);
    };

    // The mouse rectangles take a press.
    MOUSERECT list[] = {{MOUSERECT_PLAIN, 0, 0, 49, 49, 0, 0, MOUSE_LEFTSINGLE, 0, rect_callback, nullptr},
                        {MOUSERECT_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
    ASSERT_EQ(0, sense(&w, list, 0, 0));
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE}), g_actions);
    unsense(&w, list);

    // The controls module's mouse mode.
    standin_log_clear();
    standin_controls_mouse_mode(TRUE, FALSE);
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    standin_controls_mouse_mode(FALSE, FALSE);
    EXPECT_TRUE(any_starts(shared_log_of("controls"), "mouse_controller_btn_down(0, 0)"));

    // The panels module is asked for a colour-keyed window's panel.
    w.flags |= AWIND_FLAG_COLOUR_KEYED;
    standin_log_clear();
    SendMessageA(child, WM_NCHITTEST, 0, screen(20, 20));
    EXPECT_TRUE(any_starts(shared_log_of("panels"), "get_panel_wnd("));
    w.flags &= ~AWIND_FLAG_COLOUR_KEYED;

    // A pinned window's press tells the menu system, and reaches the window while the simulation holds the mouse.
    w.flags |= AWIND_FLAG_PINNED;
    standin_log_clear();
    EXPECT_EQ(-1, SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen(20, 20)));
    EXPECT_TRUE(any_starts(shared_log_of("menurender"), "FocusChanged("));
    standin_globaldata_set_mouse(1, FALSE);
    EXPECT_EQ(0, SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen(20, 20)));
    standin_globaldata_set_mouse(0, FALSE);
    w.flags &= ~AWIND_FLAG_PINNED;

    // The context menu is built in the menu system, framed by the device and opened by the middleware.
    standin_log_clear();
    SendMessageA(child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    const std::vector<std::string> menus = shared_log_of("menurender");
    EXPECT_TRUE(any_starts(menus, "CreateContextMenu("));
    EXPECT_TRUE(any_starts(menus, "OpenFacadeContextMenu("));
    EXPECT_TRUE(any_starts(shared_log_of("graphics2d"), "manager.GetDeviceAtRect("));
    proc<decltype(&menu_clear)>("menu_clear")();

    // Command 1029 hides and shows the menu bar.
    const DWORD before = visible();
    SendMessageA(child, WM_COMMAND, 1029, 0);
    EXPECT_NE(before, visible());
    SendMessageA(child, WM_COMMAND, 1029, 0);
    EXPECT_EQ(before, visible());

    // A press on the caption of a movable window starts the drag-shadow window.
    SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen(20, 20));
    HWND shadow = FindWindowA("QVWXSHADOW", "Child Shadow");
    EXPECT_TRUE(shadow);
    if (shadow) SendMessageA(shadow, WM_LBUTTONUP, 0, 0);

    // A title stays while the scenario module saves; once it has saved, the title is set.
    auto set_text = proc<decltype(&app_window_set_text)>("app_window_set_text");
    auto undock = proc<decltype(&app_window_undock)>("app_window_undock");
    auto enumerate = proc<decltype(&app_window_enumerate_layers)>("app_window_enumerate_layers");
    ASSERT_TRUE(set_text && undock && enumerate);
    auto title = [&] {
        char text[64] = "";
        GetWindowTextA(child, text, sizeof text);
        return std::string(text);
    };
    w.title = "renamed";
    standin_scenario_merge_saving_set(TRUE);
    set_text(&w);
    EXPECT_EQ("child", title()) << "no title is set while the scenario module saves";
    standin_scenario_merge_saving_set(FALSE);
    set_text(&w);
    EXPECT_EQ("renamed", title());

    // A frame's walk has the menu-rendering module draw an undocked window's menus after the window.
    undock(&w);
    standin_log_clear();
    enumerate(nullptr, nullptr, 0);
    const std::vector<std::string> drawn = shared_log_of("menurender");
    EXPECT_TRUE(std::find(drawn.begin(), drawn.end(), "DrawMenus(renamed)") != drawn.end());

    close(&w);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ChildWindowModules, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("childwin_dll");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "\\messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ChildWindowModules.ChildClicksReachTheModules --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace
