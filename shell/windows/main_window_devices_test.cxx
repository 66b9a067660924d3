// Activation, the display devices, sizing and what the system reports to the main window.
#include <windows.h>

#include <dbt.h>

#include "appframe/main_window.h"
#include "modules/menurender.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "standins/graphics2d/control.h"
#include "standins/viewwindow/control.h"

using namespace main_window_test;

namespace {

DWORD activation_parameter() {
    for (const HostEvent& e : app().events) {
        if (e.code == APP_EVENT_APP_ACTIVATE) return e.parameter;
    }
    return 0xFFFFFFFF;
}

}  // namespace

TEST_F(MainWindowTest, ApplicationActivationTellsTheHostAndTheDevices) {
    create_window();
    create_device_manager();
    clear_logs();
    EXPECT_EQ(0, send(WM_ACTIVATEAPP, TRUE));
    EXPECT_TRUE(object()->IsActive());
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_APP_ACTIVATE}, event_codes());
    EXPECT_EQ(1u, activation_parameter());
    EXPECT_TRUE(contains(graphics2d_log(), "manager.ResetDevices()"));
    EXPECT_TRUE(contains(graphics2d_log(), "manager.RequestLayout()"));
    clear_logs();
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_FALSE(object()->IsActive());
    EXPECT_EQ(0u, activation_parameter());
    EXPECT_FALSE(contains(graphics2d_log(), "manager.ReleaseDevices()"));  // the desktop is still there
    // While busy the host hears nothing.
    app().busy = TRUE;
    clear_logs();
    send(WM_ACTIVATEAPP, TRUE);
    EXPECT_TRUE(object()->IsActive());
    EXPECT_TRUE(app().events.empty());
}

TEST_F(MainWindowTest, LosingTheDesktopReleasesTheDevicesAndLeavesFullScreen) {
    create_window();
    create_device_manager();
    send(WM_ACTIVATEAPP, TRUE);
    SetFullScreen(TRUE);
    standin_graphics2d_desktop_set(FALSE);
    ASSERT_TRUE(standin_graphics2d_device_set(0, STANDIN_G2D_LOST, 1));
    clear_logs();
    send(WM_ACTIVATEAPP, TRUE);  // taken as a deactivation without the desktop
    EXPECT_FALSE(object()->IsActive());
    EXPECT_FALSE(object()->IsDesktopAvailable());
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_APP_ACTIVATE}, event_codes());  // told once
    EXPECT_EQ(0u, activation_parameter());
    EXPECT_TRUE(contains(graphics2d_log(), "manager.ReleaseDevices()"));
    EXPECT_FALSE(GetFullScreen());
    EXPECT_TRUE(contains(viewwindow_log(), "view_window_deactivate_full_screen_mode()"));
}

TEST_F(MainWindowTest, DeactivationDismissesTheMenusOfAFocusedMenuBar) {
    create_window();
    send(WM_ACTIVATEAPP, TRUE);
    GetMenuSystem()->SetMenuBarFocus(TRUE);
    clear_logs();
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_TRUE(contains(graphics2d_log(), "facade.Menus(2)"));
    EXPECT_FALSE(GetMenuSystem()->MenuBarHasFocus());
}

TEST_F(MainWindowTest, DeviceRestoreWaitsForTheDesktopAndActivation) {
    create_window();
    create_device_manager();
    HWND child = RecordingWindows::create("MainWindowTestChild", window_, WS_CHILD | WS_VISIBLE);
    standin_graphics2d_desktop_set(FALSE);
    object()->CheckDesktopAvailable();
    clear_logs();
    send(WM_SIM_DEVICE_RESTORE);
    EXPECT_EQ(std::vector<std::string>{"manager.ReleaseDevices()"}, graphics2d_log());
    EXPECT_EQ(0, RecordingWindows::count(child, WM_SIM_RECOMPUTE_BUFFER));
    // Back with the desktop and active: the next activation restores, once.
    standin_graphics2d_desktop_set(TRUE);
    send(WM_ACTIVATEAPP, TRUE);
    standin_graphics2d_status_set(-1);
    clear_logs();
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_TRUE(contains(graphics2d_log(), "BadHardwareDialog()"));
    EXPECT_TRUE(contains(graphics2d_log(), "manager.RequestLayout()"));
    EXPECT_EQ(1, RecordingWindows::count(child, WM_SIM_RECOMPUTE_BUFFER));
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(1, RecordingWindows::count(child, WM_SIM_RECOMPUTE_BUFFER));
}

TEST_F(MainWindowTest, DockedWindowsLeaveTheirDeviceWindowWithTheDesktopAndComeBack) {
    create_window();
    create_device_manager();
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    HWND device_window = manager->GetDeviceWindow(0);
    ASSERT_NE(nullptr, device_window);
    HWND child = RecordingWindows::create("MainWindowTestChild", device_window, WS_CHILD | WS_VISIBLE);
    AWIND record{};
    record.private_data = shell::awind_data_create();
    ASSERT_NE(nullptr, record.private_data);
    AWINDDATA* data = shell::data_of(&record);
    data->child = child;
    record.device = manager->GetDevice(0);
    AWIND undocked{};
    undocked.flags = AWIND_FLAG_UNDOCKED;
    undocked.private_data = shell::awind_data_create();
    shell::data_of(&undocked)->device_to_restore = 5;
    standin_viewwindow_window_add(&record, FALSE);
    standin_viewwindow_window_add(&undocked, FALSE);

    send(WM_ACTIVATEAPP, TRUE);
    standin_graphics2d_desktop_set(FALSE);
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_EQ(window_, GetParent(child));
    EXPECT_EQ(manager->GetDevice(0)->GetId(), data->device_to_restore);
    EXPECT_EQ(-1, shell::data_of(&undocked)->device_to_restore);

    standin_graphics2d_desktop_set(TRUE);
    RecordingWindows::clear_messages();
    send(WM_ACTIVATEAPP, TRUE);
    EXPECT_EQ(device_window, GetParent(child));
    EXPECT_EQ(-1, data->device_to_restore);
    EXPECT_EQ(1, RecordingWindows::count(child, WM_SIM_RESTYLE));

    standin_viewwindow_window_remove(&record);
    standin_viewwindow_window_remove(&undocked);
    shell::awind_data_destroy(&record);
    shell::awind_data_destroy(&undocked);
}

TEST_F(MainWindowTest, SizeChangesReachTheDeviceAndTheChildrenOutsideSizeMoveLoops) {
    create_window();
    create_device_manager();
    show_on_screen();
    HWND child = RecordingWindows::create("MainWindowTestChild", window_, WS_CHILD | WS_VISIBLE);
    clear_logs();
    SetWindowPos(window_, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(contains(graphics2d_log(), "device 0.NotifyResize()"));
    EXPECT_TRUE(contains(graphics2d_log(), "manager.Notify(3.0)"));
    EXPECT_GE(RecordingWindows::count(child, WM_SIM_RESTYLE), 1);
    RECT client, stored;
    GetClientRect(window_, &client);
    object()->GetClientRect(&stored);
    EXPECT_TRUE(EqualRect(&client, &stored));

    // WM_SIZE (0, 0), as application_default_size posts it, applies the same rectangle again.
    clear_logs();
    send(WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(contains(graphics2d_log(), "device 0.NotifyResize()"));
    clear_logs();
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    EXPECT_FALSE(contains(graphics2d_log(), "device 0.NotifyResize()"));

    send(WM_ENTERSIZEMOVE);
    EXPECT_TRUE(object()->in_size_move());
    clear_logs();
    RecordingWindows::clear_messages();
    SetWindowPos(window_, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(contains(graphics2d_log(), "device 0.NotifyResize()"));
    EXPECT_EQ(0, RecordingWindows::count(child, WM_SIM_RESTYLE));
    send(WM_EXITSIZEMOVE);
    EXPECT_FALSE(object()->in_size_move());
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_SIZEMOVE_END}, event_codes());
    EXPECT_TRUE(contains(graphics2d_log(), "device 0.NotifyResize()"));  // the change made in the loop
    EXPECT_EQ(1, RecordingWindows::count(child, WM_EXITSIZEMOVE));
    EXPECT_EQ(1, RecordingWindows::count(child, WM_SIM_RESTYLE));
}

TEST_F(MainWindowTest, DeviceChangesByType) {
    create_window();
    struct Case {
        const char* name;
        WPARAM event;
        DWORD type;
        WORD flags;  // of a volume
        std::vector<DWORD> codes;
    } cases[] = {
        {"media arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, DBTF_MEDIA, {APP_EVENT_MEDIA_ARRIVAL}},
        {"media removal", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, DBTF_MEDIA, {APP_EVENT_MEDIA_REMOVAL}},
        {"volume without media", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0, {}},
        {"device interface", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, 0, {APP_EVENT_DEVICE_CHANGE}},
        {"port removal", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, 0, {APP_EVENT_DEVICE_CHANGE}},
        {"OEM", DBT_DEVICEARRIVAL, DBT_DEVTYP_OEM, 0, {APP_EVENT_DEVICE_CHANGE}},
        {"network", DBT_DEVICEARRIVAL, DBT_DEVTYP_NET, 0, {}},
        {"handle", DBT_DEVICEARRIVAL, DBT_DEVTYP_HANDLE, 0, {}},
        {"query removal", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, DBTF_MEDIA, {}},
    };
    for (const Case& c : cases) {
        app().events.clear();
        DEV_BROADCAST_VOLUME volume{};
        volume.dbcv_size = sizeof volume;
        volume.dbcv_devicetype = c.type;
        volume.dbcv_unitmask = 0x10;
        volume.dbcv_flags = c.flags;
        send(WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&volume));
        pump();  // the posted device change
        EXPECT_EQ(c.codes, event_codes()) << c.name;
        if (!c.codes.empty() && c.type == DBT_DEVTYP_VOLUME) {
            EXPECT_EQ(0x10u, app().events[0].parameter) << c.name;
        }
    }
}

TEST_F(MainWindowTest, DisplayChangeWhileInactiveIsHandledAgainAsTheZeroMessage) {
    create_window();
    create_device_manager();
    HWND tool = RecordingWindows::create("MainWindowTestTool", nullptr, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    SetWindowPos(tool, nullptr, 30000, 30000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    send(WM_ACTIVATEAPP, FALSE);  // showing the tool window activated the application
    ASSERT_FALSE(object()->IsActive());
    clear_logs();
    send(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    RECT rect;
    GetWindowRect(tool, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_FALSE(contains(graphics2d_log(), "manager.RequestLayout()"));
    pump();
    EXPECT_TRUE(contains(graphics2d_log(), "manager.RequestLayout()"));
    // While active nothing is re-laid out.
    send(WM_ACTIVATEAPP, TRUE);
    clear_logs();
    send(WM_DISPLAYCHANGE, 0, 0);
    pump();
    EXPECT_FALSE(contains(graphics2d_log(), "manager.RequestLayout()"));
}

TEST_F(MainWindowTest, SessionUnlockMakesTheDesktopAvailableAndTheApplicationActive) {
    create_window();
    HWND child = RecordingWindows::create("MainWindowTestChild", window_, WS_CHILD | WS_VISIBLE);
    standin_graphics2d_desktop_set(FALSE);
    object()->CheckDesktopAvailable();
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    EXPECT_TRUE(object()->IsDesktopAvailable());
    EXPECT_TRUE(object()->IsActive());
    EXPECT_EQ(1, RecordingWindows::count(child, WM_SIM_RESTYLE));
    // Other session changes are left to the system.
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    EXPECT_TRUE(IsWindow(window_));
}
