// Parking, restoring, the saved location in the settings file, full screen and the delayed placement.
#include <cstdio>

#include "appframe/main_window.h"
#include "modules/viewwindow.h"
#include "shell/windows/test_support/main_window_fixture.hxx"

using namespace main_window_test;

namespace {

struct Location {
    RECT rect;
    std::string device;
};

// A saved location as start-up reads it back.
bool parse_location(const std::string& text, Location* out) {
    char device[32] = "";
    RECT& r = out->rect;
    const int fields = std::sscanf(text.c_str(), "%ld,%ld,%ld,%ld,%31s", &r.left, &r.top, &r.right, &r.bottom, device);
    out->device = device;
    return fields == 5;
}

// Where the saved rectangle lies on the screen: the work area of the monitor that it names.
RECT on_screen(const Location& location) {
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    RECT r = location.rect;
    OffsetRect(&r, info.rcWork.left, info.rcWork.top);
    return r;
}

std::string primary_device() {
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.szDevice;
}

}  // namespace

TEST_F(MainWindowTest, ParkKeepsTheMaximizedStateOfTheWindow) {
    struct Case {
        const char* name;
        bool maximise;
        bool full_screen;
        const char* written;
    } cases[] = {
        {"normal", false, false, "0"},
        {"maximised", true, false, "2"},
        {"full screen", false, true, "1"},
    };
    for (const Case& c : cases) {
        create_window();
        show_on_screen();
        if (c.maximise) ShowWindow(window_, SW_MAXIMIZE);
        if (c.full_screen) SetFullScreen(TRUE);
        app().calls.clear();
        object()->Park();
        EXPECT_EQ(c.written, main_value("Maximized")) << c.name;
        EXPECT_EQ(atoi(c.written), app().maximized) << c.name;
        EXPECT_TRUE(object()->IsOffscreen()) << c.name;
        EXPECT_TRUE(contains(app().calls, "dialog_hide_all")) << c.name;
        SetFullScreen(FALSE);
        destroy_window();
    }
}

TEST_F(MainWindowTest, ParkingAParkedWindowChangesNothing) {
    create_window();
    object()->Park();
    EXPECT_EQ("<absent>", main_value("Maximized"));
    EXPECT_TRUE(app().calls.size() == 1 && app().calls[0] == "touch_register");
}

TEST_F(MainWindowTest, AWindowDraggedOutOfSightComesBackToItsSavedRectangle) {
    create_window();
    // Parked: off screen, and it stays there.
    EXPECT_TRUE(object()->IsOffscreen());
    RECT rect;
    GetWindowRect(window_, &rect);
    EXPECT_EQ(shell::kParkedPosition, rect.left);
    show_on_screen();
    EXPECT_FALSE(object()->IsOffscreen());
    SetWindowPos(window_, nullptr, 20500, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(object()->IsOffscreen());
    GetWindowRect(window_, &rect);
    EXPECT_EQ(100, rect.left);
    EXPECT_EQ(100, rect.top);
    EXPECT_EQ(900, rect.right);
    EXPECT_EQ(700, rect.bottom);
    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_TRUE(object()->IsOffscreen());
}

TEST_F(MainWindowTest, RestorePlacementShowsTheWindowAsTheMaximizedStateSays) {
    create_window();
    app().maximized = shell::kMaximizedMaximised;
    object()->RestorePlacement();
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(IsZoomed(window_));
    destroy_window();
    create_window();
    show_on_screen();
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_FALSE(IsZoomed(window_));
    RECT rect;
    GetWindowRect(window_, &rect);
    EXPECT_EQ(100, rect.left);
    EXPECT_EQ(700, rect.bottom);
}

TEST_F(MainWindowTest, LocationRoundTripsThroughTheSettingsFile) {
    create_window();
    show_on_screen();
    SetWindowPos(window_, nullptr, 150, 120, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    Location saved;
    ASSERT_TRUE(parse_location(main_value("Location"), &saved)) << main_value("Location");
    EXPECT_EQ(primary_device(), saved.device);
    const RECT back = on_screen(saved);
    EXPECT_EQ(150, back.left);
    EXPECT_EQ(120, back.top);
    EXPECT_EQ(790, back.right);
    EXPECT_EQ(600, back.bottom);
    RECT kept;
    object()->GetWindowRect(&kept);
    EXPECT_TRUE(EqualRect(&kept, &back));
    EXPECT_EQ("<absent>", main_value("LocationFullScreen"));

    // Not while a modal level is open, nor while minimised.
    const std::string before = main_value("Location");
    object()->BeginModal();
    SetWindowPos(window_, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    object()->EndModal();
    ShowWindow(window_, SW_MINIMIZE);
    object()->save_location();
    EXPECT_EQ(before, main_value("Location"));
}

TEST_F(MainWindowTest, FullScreenEnterAndLeave) {
    create_window();
    create_device_manager();
    show_on_screen();
    clear_logs();
    object()->EnterFullScreen();
    EXPECT_TRUE(GetFullScreen());
    EXPECT_EQ(std::vector<std::string>({"SetFullScreen(1)", "view_window_activate_full_screen_mode()"}),
              viewwindow_log());
    EXPECT_TRUE(contains(app().calls, "menu_bar_show(0)"));  // HideMenuFullscreen is 1
    EXPECT_EQ(window_, GetFocus());
    // The location before and the one in full screen are both kept.
    Location normal, full;
    EXPECT_TRUE(parse_location(main_value("Location"), &normal));
    EXPECT_TRUE(parse_location(main_value("LocationFullScreen"), &full));
    EXPECT_EQ(100, on_screen(normal).left);
    // Again: nothing more.
    clear_logs();
    object()->EnterFullScreen();
    EXPECT_TRUE(viewwindow_log().empty());

    object()->LeaveFullScreen();
    EXPECT_FALSE(GetFullScreen());
    EXPECT_EQ(std::vector<std::string>({"SetFullScreen(0)", "view_window_deactivate_full_screen_mode()"}),
              viewwindow_log());
    EXPECT_TRUE(contains(graphics2d_log(), "manager.RequestLayout()"));
    EXPECT_EQ("menu_bar_show(1)", app().calls.back());  // HideMenuNormal is 0
    clear_logs();
    object()->LeaveFullScreen();
    EXPECT_TRUE(viewwindow_log().empty());
    EXPECT_TRUE(app().calls.empty());
}

TEST_F(MainWindowTest, MenuBarInFullScreenFollowsBothHideSettings) {
    create_window();
    show_on_screen();
    struct Case {
        int hide_fullscreen, always_hide;
        const char* shown;
    } cases[] = {{0, 0, "menu_bar_show(1)"}, {1, 0, "menu_bar_show(0)"}, {0, 1, "menu_bar_show(0)"}};
    for (const Case& c : cases) {
        app().settings[1] = c.hide_fullscreen;
        app().settings[2] = c.always_hide;
        app().calls.clear();
        object()->EnterFullScreen();
        EXPECT_TRUE(contains(app().calls, c.shown)) << c.hide_fullscreen << c.always_hide;
        object()->LeaveFullScreen();
    }
}

TEST_F(MainWindowTest, DelayedPlacementFinishesOnTheWindowsThread) {
    create_window();
    show_on_screen();
    HANDLE thread = object()->StartPlacementThread(50, 60, 500, 400, FALSE, TRUE, 20);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
    // The thread only asked; the window's own thread places it and enters full screen.
    EXPECT_FALSE(GetFullScreen());
    pump();
    EXPECT_TRUE(GetFullScreen());
    RECT rect;
    GetWindowRect(window_, &rect);
    EXPECT_EQ(50, rect.left);
    EXPECT_EQ(60, rect.top);
    EXPECT_EQ(500, rect.right - rect.left);
    EXPECT_EQ(400, rect.bottom - rect.top);
    object()->LeaveFullScreen();

    thread = object()->StartPlacementThread(70, 80, 500, 400, TRUE, FALSE, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
    EXPECT_FALSE(IsZoomed(window_));
    pump();
    EXPECT_TRUE(IsZoomed(window_));
}

TEST(MonitorRect, CentredOnTheMonitorAndRelativeToItsWorkArea) {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
    const LONG width = info.rcMonitor.right - info.rcMonitor.left;
    const LONG height = info.rcMonitor.bottom - info.rcMonitor.top;
    RECT rect{5, 5, 206, 106};  // 201 x 101: the halves round toward zero
    shell::center_rect_on_monitor(monitor, &rect);
    EXPECT_EQ(info.rcMonitor.left + (width - 201) / 2, rect.left);
    EXPECT_EQ(info.rcMonitor.top + (height - 101) / 2, rect.top);
    EXPECT_EQ(201, rect.right - rect.left);
    EXPECT_EQ(101, rect.bottom - rect.top);

    RECT placed{info.rcWork.left + 10, info.rcWork.top + 20, info.rcWork.left + 30, info.rcWork.top + 40};
    char name[32] = "";
    EXPECT_TRUE(shell::monitor_rect_relative(monitor, name, sizeof name, &placed));
    EXPECT_STREQ(info.szDevice, name);
    EXPECT_EQ(10, placed.left);
    EXPECT_EQ(40, placed.bottom);
    EXPECT_TRUE(shell::monitor_rect_relative(monitor, nullptr, 0, &placed));
    EXPECT_EQ(10 - info.rcWork.left, placed.left);
    EXPECT_FALSE(shell::monitor_rect_relative(nullptr, name, sizeof name, &placed));
}
