// The application-window functions as the host and the other modules see them.
#include "appframe/windows.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, AppWindowFunctionsAreExportedUndecorated) {
    expect_exports({"app_window_open", "app_window_open_ex", "app_window_close", "app_window_dialog_open",
                    "app_window_dialog_close", "app_window_dock", "app_window_undock", "app_window_is_docked",
                    "app_window_set", "app_window_set_text", "app_window_update", "app_window_hwnd_get",
                    "app_window_floathwnd_get", "app_window_composite_hwnd_get", "app_window_awind_get",
                    "app_window_get_position", "app_window_get_size", "app_window_set_position",
                    "app_window_set_size", "app_window_get_placement", "app_window_set_placement",
                    "app_window_order_get", "app_window_order_get_all", "app_window_to_front",
                    "app_window_enumerate_layers", "app_window_flip", "app_window_lock", "app_window_unlock",
                    "app_window_getdc", "app_window_releasedc", "app_window_rect_add",
                    "app_window_unipix_from_pixels", "app_window_render_to_bitmap", "app_window_render_thumbnail",
                    "app_window_capture_screenshot", "app_window_draw_rubberband", "app_window_is_dlg3d_message",
                    "child_window_parent_set", "AssignWindowsToDevices", "GetAdapterNum"});
    EXPECT_EQ(nullptr, proc<FARPROC>("app_window_open@4"));
    EXPECT_EQ(nullptr, proc<FARPROC>("GetAdapterNum@4"));
}

TEST_F(LibraryExports, AppWindowFunctionsAnswerNullRecords) {
    auto is_docked = proc<decltype(&app_window_is_docked)>("app_window_is_docked");
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto to_front = proc<decltype(&app_window_to_front)>("app_window_to_front");
    auto adapter = proc<decltype(&GetAdapterNum)>("GetAdapterNum");
    auto order_get = proc<decltype(&app_window_order_get_all)>("app_window_order_get_all");
    ASSERT_TRUE(is_docked && open && to_front && adapter && order_get);
    EXPECT_EQ(0, is_docked(nullptr));
    EXPECT_EQ(-1, open(nullptr));
    EXPECT_EQ(-1, to_front(nullptr));
    EXPECT_EQ(-1, adapter(nullptr));
    AWIND* found = reinterpret_cast<AWIND*>(1);
    EXPECT_EQ(-1, order_get(&found, 5, 0));  // no window is open
    EXPECT_EQ(nullptr, found);
}
