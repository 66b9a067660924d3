// The child-window and back-buffer functions as the host and the other modules see them.
#include "appframe/windows.h"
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
