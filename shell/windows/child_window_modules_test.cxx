// Child windows with the modules around them: the hit-test rule with the owner,
// the panel and the global see-through value, pinned presses, mouse mode, the
// cursor, the context menu through the menu-rendering module, the menu-bar
// command, deferred menu requests and the render step on the device.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/menus.h"
#include "platform/platform_hooks.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/controls/control.h"
#include "standins/globaldata/control.h"
#include "standins/menurender/control.h"
#include "standins/panels/control.h"
#include "standins/viewwindow/control.h"

namespace {

using namespace shell;
using window_test::pointer_text;
using Log = std::vector<std::string>;

std::vector<std::pair<DWORD, DWORD>> g_events;
DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD, void*) {
    g_events.push_back({code, parameter});
    return 1;
}
bool raised(DWORD code) {
    return std::any_of(g_events.begin(), g_events.end(), [code](auto& e) { return e.first == code; });
}
bool logged(const Log& log, const std::string& call) { return std::find(log.begin(), log.end(), call) != log.end(); }

LONG g_owner_answer = 0;
void __stdcall owner_hit(DWORD code, AWIND*, DWORD, DWORD b) {
    if (code == 5) reinterpret_cast<LONG*>(b)[2] = g_owner_answer;
}

HWND g_track_target = nullptr;
UINT __stdcall choose_close(HMENU, float, float, HWND* owner) {
    *owner = g_track_target;
    return 1026;
}

class ChildModules : public window_test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window_hooks().child_window_proc = &child_window_proc;
        application_seams().main_window.exists = [] { return TRUE; };
        application_seams().main_window.is_active = [] { return TRUE; };
        platform::set_host_event_proc(&host_event);
        standin_menurender_create();
        standin_controls_reset();
        standin_panels_reset();
        standin_globaldata_set_mouse(0, FALSE);
        g_events.clear();
        g_owner_answer = 0;
    }
    void TearDown() override {
        standin_menurender_set_track(nullptr);
        standin_controls_reset();
        standin_panels_reset();
        standin_globaldata_set_mouse(0, FALSE);
        SetFullScreen(FALSE);
        platform::set_host_event_proc(nullptr);
        application_seams().main_window = MainWindowSeam{};
        WindowFixture::TearDown();
        back_buffer_table_free();
    }
    // A docked window of 200 x 100 at (10, 10) of the device.
    AWIND* open(DWORD flags = AWIND_FLAG_SHOWN, SHORT format = 0) {
        AWIND* w = record(5, flags | AWIND_FLAG_PIXEL_PLACED);
        w->rect = {10, 10, 200, 100};
        w->buffer.format = format;
        EXPECT_EQ(0, app_window_open(w));
        return w;
    }
    static HWND child(AWIND* w) { return data_of(w)->child; }
    // WM_NCHITTEST at a client point.
    static LRESULT hit(AWIND* w, LONG x, LONG y) {
        POINT p{x, y};
        ClientToScreen(child(w), &p);
        return SendMessageA(child(w), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    }
    static void menu_bar(bool shown) {
        IMenuSystem* menus = GetMenuSystem();
        ASSERT_TRUE(menus && menus->SetupMenuBar());
        menus->ShowMenuBar(shown ? TRUE : FALSE);
    }
    // The items of the window's context menu: id, kind and checked state.
    struct Item {
        WORD id;
        DWORD kind;
        BOOL checked;
        bool operator==(const Item&) const = default;
    };
    static std::vector<Item> context_items(AWIND* w, WORD menu = 0) {
        if (!menu) menu = GetMenuSystem()->GetContextMenuId(w);
        WORD ids[32];
        const int n = std::min(standin_menurender_children(menu, ids, 32), 32);
        std::vector<Item> items;
        for (int i = 0; i < n; ++i) {
            STANDIN_MENU_ITEM item{};
            standin_menurender_item(ids[i], &item);
            items.push_back({ids[i], ids[i] == 1 ? 0u : item.kind, ids[i] == 1 ? FALSE : item.checked});
        }
        return items;
    }
};

TEST_F(ChildModules, TheHitTestRule) {
    constexpr DWORD kResizable = AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE;
    struct Case {
        const char* what;
        DWORD flags;
        LONG owner;  // the owner's answer to code 5
        POINT at;
        LRESULT answer;
    } cases[] = {
        {"the owner says transparent", kResizable, 1, {100, 50}, HTTRANSPARENT},
        {"a border", kResizable, 0, {1, 50}, HTLEFT},
        {"a corner", kResizable, 0, {198, 98}, HTBOTTOMRIGHT},
        {"a pinned window's border is no border", kResizable | AWIND_FLAG_PINNED, 0, {1, 50}, HTCAPTION},
        {"the client area drags", kResizable, 0, {100, 50}, HTCAPTION},
        {"see-through", kResizable | AWIND_FLAG_SEE_THROUGH, 0, {100, 50}, HTTRANSPARENT},
        {"own frame: the close zone", AWIND_FLAG_SHOWN | AWIND_FLAG_OWN_FRAME, 0, {190, 10}, 20},
        {"own frame: the caption strip", AWIND_FLAG_SHOWN | AWIND_FLAG_OWN_FRAME, 0, {100, 10}, HTCAPTION},
        {"an overlay is client", AWIND_FLAG_SHOWN | AWIND_FLAG_OVERLAY, 0, {100, 50}, HTCLIENT},
    };
    for (const Case& c : cases) {
        AWIND* w = open(c.flags);
        w->callback = owner_hit;
        g_owner_answer = c.owner;
        EXPECT_EQ(c.answer, hit(w, c.at.x, c.at.y)) << c.what;
        app_window_close(w);
    }
}

TEST_F(ChildModules, AColourKeyedWindowAsksItsPixelsThePanelAndTheSeeThroughValue) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_COLOUR_KEYED, 6);  // 8-8-8-8: the alpha byte decides
    ASSERT_NE(nullptr, w->buffer.pixels);
    auto* pixels = static_cast<BYTE*>(w->buffer.pixels);
    pixels[50 * w->buffer.stride + 100 * 4 + 3] = 0xFF;  // (100, 50) opaque
    pixels[25 * w->buffer.stride + 50 * 4 + 3] = 0xFF;   // (50, 25) opaque
    EXPECT_EQ(HTCAPTION, hit(w, 100, 50));
    EXPECT_EQ(HTTRANSPARENT, hit(w, 60, 30));
    // A panel of scale 2 reads the pixel at half the point.
    standin_panels_set_panel(w, 2.0f, 2.0f, -1);
    EXPECT_EQ(HTCAPTION, hit(w, 100, 50));
    EXPECT_EQ(HTTRANSPARENT, hit(w, 200 - 90, 60));
    // Scales below 1 count as 1.
    standin_panels_set_panel(w, 0.25f, 0.25f, -1);
    EXPECT_EQ(HTCAPTION, hit(w, 100, 50));
    // A hit object decides in place of the pixels, at the scaled point.
    standin_panels_set_panel(w, 2.0f, 2.0f, 0);
    standin_log_clear();
    EXPECT_EQ(HTTRANSPARENT, hit(w, 100, 50));
    EXPECT_TRUE(logged(log_of("panels"), "HitTest(50, 25) = 0"));
    standin_panels_set_panel(w, 1.0f, 1.0f, 1);
    EXPECT_EQ(HTCAPTION, hit(w, 60, 30));
    standin_panels_reset();
    // See-through pixels take hits when the global value says so: an undocked window always,
    // a docked one when the default 3D view accepts them.
    standin_globaldata_set_mouse(0, TRUE);
    EXPECT_EQ(HTTRANSPARENT, hit(w, 60, 30));
    AWIND* view = standin_viewwindow_view_create("View");
    standin_viewwindow_default_set(view);
    standin_viewwindow_camera_tests_set(view, FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(HTTRANSPARENT, hit(w, 60, 30));
    standin_viewwindow_camera_tests_set(view, FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(HTCAPTION, hit(w, 60, 30));
    standin_viewwindow_camera_tests_set(view, FALSE, FALSE, FALSE, FALSE);
    app_window_undock(w);
    EXPECT_NE(HTTRANSPARENT, hit(w, 60, 30));
}

TEST_F(ChildModules, APinnedWindowsPressTellsTheMenusAndReachesTheRectanglesOnlyWhileTheMouseIsCaptured) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_PINNED);
    POINT p{20, 20};
    ClientToScreen(child(w), &p);
    standin_log_clear();
    EXPECT_EQ(-1, SendMessageA(child(w), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y)));
    EXPECT_TRUE(logged(log_of("menurender"), "FocusChanged(" + pointer_text(w) + ")"));
    standin_globaldata_set_mouse(1, FALSE);
    EXPECT_EQ(0, SendMessageA(child(w), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y)));
}

TEST_F(ChildModules, MouseModeFeedsTheControlsModuleAndShowsTheCross) {
    AWIND* w = open();
    standin_controls_mouse_mode(TRUE, FALSE);
    SetCursorPos(512, 384);  // the middle of the main client area
    standin_log_clear();
    SendMessageA(child(w), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(child(w), WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(5, 5));
    Log log = log_of("controls");
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ("mouse_controller_move(0.000, 0.000)", log[0]);
    EXPECT_EQ("mouse_controller_btn_down(0, 0)", log[1]);
    EXPECT_EQ("mouse_controller_btn_up(4, 0)", log[3]);
    // Non-client buttons go to the module, which may consume them.
    standin_controls_mouse_mode(TRUE, TRUE);
    standin_log_clear();
    POINT p{5, 5};
    ClientToScreen(child(w), &p);
    EXPECT_EQ(0, SendMessageA(child(w), WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(p.x, p.y)));
    log = log_of("controls");
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(0u, log[1].rfind("mouse_controller_process_button_message(0xA2, 0x2, ", 0)) << log[1];
    // Right presses stay with the window: its context menu opens.
    g_events.clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(raised(0x20002));
    EXPECT_TRUE(SendMessageA(child(w), WM_SETCURSOR, reinterpret_cast<WPARAM>(child(w)), HTCLIENT));
    EXPECT_EQ(LoadCursorA(nullptr, IDC_CROSS), GetCursor());
    // Outside mouse mode the press reaches the window again, not the module.
    standin_controls_mouse_mode(FALSE, FALSE);
    standin_log_clear();
    SendMessageA(child(w), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(log_of("controls").empty());
}

TEST_F(ChildModules, TheCursorRule) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE);
    auto set_cursor = [&] {
        return SendMessageA(child(w), WM_SETCURSOR, reinterpret_cast<WPARAM>(child(w)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Hidden (mode 0, the auto-hide countdown run out, auto-hide on): no cursor.
    const MainWindowHooks saved = main_window_hooks();
    main_window_hooks().hide_countdown = [] { return -1L; };
    main_window_hooks().setting = [](MainSetting which, int* value) {
        *value = 1;
        return which == MainSetting::CursorAutoHide ? TRUE : FALSE;
    };
    SetCursor(arrow);
    EXPECT_TRUE(set_cursor());
    EXPECT_EQ(nullptr, GetCursor());
    main_window_hooks() = saved;
    // A mouse rectangle's cursor while the main window is active.
    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    data_of(w)->cursor = hand;
    EXPECT_TRUE(set_cursor());
    EXPECT_EQ(hand, GetCursor());
    EXPECT_EQ(1, object_of(w)->own_cursor);
    data_of(w)->cursor = nullptr;
    // In full screen the zone under the cursor picks the sizing shape; a pinned window keeps the default.
    SetFullScreen(TRUE);
    struct Case {
        int zone;
        LPCSTR shape;
    } cases[] = {{HTLEFT, IDC_SIZEWE}, {HTRIGHT, IDC_SIZEWE}, {HTBOTTOM, IDC_SIZENS}, {HTTOPLEFT, IDC_SIZENWSE},
                 {HTBOTTOMRIGHT, IDC_SIZENWSE}, {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}};
    for (const Case& c : cases) {
        object_of(w)->hover_zone = c.zone;
        SetCursor(arrow);
        EXPECT_TRUE(set_cursor());
        EXPECT_EQ(LoadCursorA(nullptr, c.shape), GetCursor()) << c.zone;
        EXPECT_EQ(0, object_of(w)->own_cursor);
    }
    w->flags |= AWIND_FLAG_PINNED;
    object_of(w)->hover_zone = HTLEFT;
    SetCursor(arrow);
    set_cursor();
    EXPECT_NE(LoadCursorA(nullptr, IDC_SIZEWE), GetCursor());
}

TEST_F(ChildModules, TheContextMenuIsBuiltInTheMenuSystemAndOpenedThroughTheMiddleware) {
    menu_bar(true);
    AWIND* w = open();
    standin_log_clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    // Dock (unchecked: docked), pin (offered when docked), close (a plain item), separator, menu bar (checked).
    EXPECT_EQ((std::vector<Item>{{1025, MENU_KIND_CHECK, FALSE},
                                 {1027, MENU_KIND_CHECK, FALSE},
                                 {1026, MENU_KIND_ITEM, FALSE},
                                 {1, 0, FALSE},
                                 {1029, MENU_KIND_CHECK, TRUE}}),
              context_items(w));
    const std::string owner = pointer_text(w);
    Log log = log_of("menurender");
    auto at = [&](const std::string& call) { return std::find(log.begin(), log.end(), call) - log.begin(); };
    ASSERT_TRUE(logged(log, "OpenFacadeContextMenu(" + owner + ")"));
    EXPECT_LT(at("SetContextMenuWindow(" + owner + ")"), at("ResetOpenState()"));
    EXPECT_LT(at("ResetOpenState()"), at("FocusFacadeMenu(1," + owner + ")"));
    EXPECT_LT(at("FocusFacadeMenu(1," + owner + ")"), at("SetContextMenuPosition(5,6)"));
    EXPECT_LT(at("SetContextMenuPosition(5,6)"), at("OpenFacadeContextMenu(" + owner + ")"));
    EXPECT_TRUE(GetMenuSystem()->IsMenuOpen());
    // Nothing while the application has context menus off, or for a window without one.
    g_events.clear();
    application_enable_popup_menus(0);
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    application_enable_popup_menus(1);
    w->flags |= AWIND_FLAG_NO_CONTEXT_MENU;
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    w->flags &= ~AWIND_FLAG_NO_CONTEXT_MENU;
    EXPECT_FALSE(raised(0x20002));

    // A pinned window with the close item off; the user-interface mode hides the menu-bar item.
    AWIND* v = open(AWIND_FLAG_SHOWN | AWIND_FLAG_PINNED | AWIND_FLAG_NO_CLOSE_ITEM);
    standin_globaldata_set_user_interface_mode(1);
    SendMessageA(child(v), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    standin_globaldata_set_user_interface_mode(0);
    EXPECT_EQ((std::vector<Item>{{1025, MENU_KIND_CHECK, FALSE}, {1027, MENU_KIND_CHECK, TRUE}, {1, 0, FALSE}}),
              context_items(v));
    EXPECT_TRUE(context_items(w).empty());  // one context menu at a time

    // Choosing the close item sends its command back to the window.
    g_track_target = child(w);
    standin_menurender_set_track(&choose_close);
    g_events.clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_NE(g_events.end(), std::find(g_events.begin(), g_events.end(),
                                        std::pair<DWORD, DWORD>{APP_EVENT_WINDOW_CLOSE, reinterpret_cast<DWORD>(w)}));
}

TEST_F(ChildModules, AViewWindowsMenuIsFilledOnInitMenu) {
    menu_bar(false);
    AWIND* view = standin_viewwindow_view_create("View");
    view->flags = AWIND_FLAG_SHOWN | AWIND_FLAG_PIXEL_PLACED;
    view->layer = 5;
    standin_viewwindow_default_set(view);
    standin_viewwindow_options_set(TRUE, 2);
    ASSERT_EQ(0, app_window_open(view));
    standin_controls_mouse_mode(FALSE, FALSE);
    SendMessageA(child(view), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    // The view's own item; the default view: panel-only; titles on; the axis sub-menu; the
    // menu-bar item checked while the bar is hidden; mouse mode off.
    EXPECT_EQ((std::vector<Item>{{0x6F00, MENU_KIND_ITEM, FALSE},
                                 {1, 0, FALSE},
                                 {1028, MENU_KIND_CHECK, FALSE},
                                 {1, 0, FALSE},
                                 {5385, MENU_KIND_CHECK, TRUE},
                                 {5386, MENU_KIND_ITEM, FALSE},
                                 {5387, MENU_KIND_ITEM, FALSE},
                                 {1, 0, FALSE},
                                 {1029, MENU_KIND_CHECK, TRUE},
                                 {1, 0, FALSE},
                                 {1030, MENU_KIND_CHECK, FALSE}}),
              context_items(view));
    EXPECT_EQ((std::vector<Item>{{5464, MENU_KIND_CHECK, FALSE},
                                 {5465, MENU_KIND_CHECK, FALSE},
                                 {5466, MENU_KIND_CHECK, TRUE},
                                 {5467, MENU_KIND_CHECK, FALSE}}),
              context_items(view, 5386));
    EXPECT_TRUE(logged(log_of("menurender"), "SetContextMenuWindow(" + pointer_text(view) + ")"));
    // Another view window gets the frame items in place of panel-only.
    AWIND* other = standin_viewwindow_view_create("Other");
    other->flags = AWIND_FLAG_SHOWN | AWIND_FLAG_PIXEL_PLACED;
    other->layer = 5;
    ASSERT_EQ(0, app_window_open(other));
    SendMessageA(child(other), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    const std::vector<Item> items = context_items(other);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ((std::vector<Item>{{1025, MENU_KIND_CHECK, FALSE}, {1027, MENU_KIND_CHECK, FALSE},
                                 {1026, MENU_KIND_ITEM, FALSE}}),
              std::vector<Item>(items.begin() + 2, items.begin() + 5));
    app_window_close(other);
    app_window_close(view);
}

TEST_F(ChildModules, TheMenuIsKeptInsideTheWorkAreaOutsideFullScreenAndInsideTheMonitorInIt) {
    AWIND* w = open();
    const RECT work{100, 100, 1024, 740};
    standin_graphics2d_work_area(0, &work);
    POINT origin{0, 0};
    ClientToScreen(child(w), &origin);
    standin_log_clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    const std::string framed =
        "SetContextMenuPosition(" + std::to_string(100 - origin.x) + "," + std::to_string(100 - origin.y) + ")";
    EXPECT_TRUE(logged(log_of("menurender"), framed));
    SetFullScreen(TRUE);
    standin_log_clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    EXPECT_TRUE(logged(log_of("menurender"), "SetContextMenuPosition(5,6)"));
    // With a default 3D view the view owns a docked window's menu, at the point in the main client area.
    AWIND* view = standin_viewwindow_view_create("View");
    standin_viewwindow_default_set(view);
    POINT offset{0, 0};
    MapWindowPoints(GetParent(child(w)), main_, &offset, 1);
    standin_log_clear();
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    const Log log = log_of("menurender");
    EXPECT_TRUE(logged(log, "SetContextMenuPosition(" + std::to_string(5 + offset.x) + "," +
                                std::to_string(6 + offset.y) + ")"));
    EXPECT_TRUE(logged(log, "OpenFacadeContextMenu(" + pointer_text(view) + ")"));
    EXPECT_TRUE(logged(log, "SetContextMenuWindow(" + pointer_text(w) + ")"));
}

TEST_F(ChildModules, TheMenuBarCommandTogglesTheBarAndInFullScreenFollowsItsRememberedState) {
    menu_bar(true);
    AWIND* w = open();
    auto command = [&] { SendMessageA(child(w), WM_COMMAND, 1029, 0); };
    command();
    EXPECT_EQ(0u, menu_is_visible());
    command();
    EXPECT_EQ(1u, menu_is_visible());
    SetFullScreen(TRUE);
    command();
    EXPECT_EQ(0u, menu_is_visible());  // shown: hidden
    command();
    EXPECT_EQ(1u, menu_is_visible());  // hidden as the command left it: shown
    MainMenu_Show(FALSE);              // hidden behind the command's back
    command();
    EXPECT_EQ(0u, menu_is_visible());  // not as remembered: hidden, and remembered so
    command();
    EXPECT_EQ(1u, menu_is_visible());
}

TEST_F(ChildModules, OnlyContextMenuRequestsTheLibraryQueuedAreOpenedAndTheyGoWithTheWindow) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_LOCKED);
    // A request from elsewhere is not read, let alone freed.
    ContextMenuRequest forged{MSG{child(w), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6), 0, {}}, 0, nullptr, child(w)};
    EXPECT_EQ(0, SendMessageA(child(w), WM_SIM_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&forged)));
    EXPECT_EQ(0, SendMessageA(child(w), WM_SIM_CONTEXT_MENU, 0, 0x12345678));
    EXPECT_FALSE(raised(0x20002));
    // A locked window's right press is queued and opens once the window gets it.
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    EXPECT_EQ(1, child_context_menus_queued());
    EXPECT_FALSE(raised(0x20002));
    w->flags &= ~AWIND_FLAG_LOCKED;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_TRUE(raised(0x20002));
    EXPECT_EQ(0, child_context_menus_queued());
    // Requests still queued when the window goes are freed with it.
    w->flags |= AWIND_FLAG_LOCKED;
    SendMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    EXPECT_EQ(1, child_context_menus_queued());
    app_window_close(w);
    EXPECT_EQ(0, child_context_menus_queued());
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST_F(ChildModules, TheRenderStepShowsABoxWhenTheBufferDoesNotFitItsRectangle) {
    AWIND* w = open();
    ASSERT_NE(nullptr, w->device);
    ASSERT_EQ(200u, w->buffer.width);
    standin_log_clear();
    app_window_render_offscreen_buffer_to_backbuffer(w);
    EXPECT_TRUE(logged(g2d_log(), "LockSurface(0) = 0"));
    w->rect.width = 230;  // larger than the buffer
    standin_log_clear();
    app_window_render_offscreen_buffer_to_backbuffer(w);
    auto fill = [](LONG x, LONG y, LONG width, LONG height, const char* colour) {
        return "device 0.FillRect(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) +
               "," + std::to_string(height) + "," + colour + ")";
    };
    const LONG x = w->rect.x, y = w->rect.y;
    EXPECT_EQ((Log{fill(x, y, 230, 100, "0xFF000000"), fill(x, y, 230, 1, "0xFFFFFFFF"),
                   fill(x, y + 99, 230, 1, "0xFFFFFFFF"), fill(x, y, 1, 100, "0xFFFFFFFF"),
                   fill(x + 229, y, 1, 100, "0xFFFFFFFF")}),
              g2d_log());  // a black box with a white outline, nothing converted
}

TEST(ChildWindowHooks, EveryPointIsFilledWhenTheLibraryLoads) {
    static_assert(sizeof(ChildWindowHooks) == 2 * sizeof(void*), "every point is checked below");
    EXPECT_TRUE(child_window_hooks().shadow_drag_start);
    EXPECT_TRUE(child_window_hooks().rectangles_route);
}

}  // namespace
