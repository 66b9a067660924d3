// Opening and closing windows, the window functions and their error results.
#include "shell/windows/awind_data.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"
#include "shell/windows/window_messages.hxx"
#include "standins/scenario/control.h"

namespace {

using window_test::WindowFixture;

std::vector<DWORD> g_messages;
BOOL g_exiting = FALSE;

class AppWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_messages.clear();
        g_exiting = FALSE;
        standin_scenario_merge_saving_set(FALSE);
        shell::window_hooks().error_message = [](DWORD id, const char*, DWORD) -> DWORD {
            g_messages.push_back(id);
            return 0;
        };
        shell::window_hooks().is_exiting = [] { return g_exiting; };
    }
    void TearDown() override {
        standin_scenario_merge_saving_set(FALSE);
        WindowFixture::TearDown();
    }
};

std::string class_of(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string text_of(HWND window) {
    char text[64] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST_F(AppWindowTest, OpenMakesAHiddenChildOfTheMainWindowAndAFloatFrame) {
    AWIND* w = record(5, AWIND_FLAG_SHOWN, "Panel");
    w->rect = {10, 20, 300, 200};
    ASSERT_EQ(0, app_window_open(w));
    HWND child = app_window_hwnd_get(w);
    HWND frame = app_window_floathwnd_get(w);
    EXPECT_EQ("QVWXCHILD", class_of(child));
    EXPECT_EQ("Panel", text_of(child));
    EXPECT_EQ(main_, GetAncestor(child, GA_PARENT));
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD), static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)) & ~WS_CLIPSIBLINGS);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ((RECT{10, 20, 310, 220}), r);
    EXPECT_EQ("QVWXFLOAT", class_of(frame));
    EXPECT_EQ(0x84CD0000u, static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE)));
    EXPECT_EQ(main_, GetWindow(frame, GW_OWNER));
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_EQ(w, app_window_awind_get(child));
    EXPECT_EQ(w, app_window_awind_get(frame));
    EXPECT_EQ(nullptr, app_window_awind_get(main_));
    EXPECT_EQ(main_, app_window_composite_hwnd_get(w));
    const auto restyles = received(shell::WM_SIM_RESTYLE);
    ASSERT_EQ(1u, restyles.size());
    EXPECT_EQ(child, restyles[0].window);
    EXPECT_EQ(1, app_window_is_docked(w));
    EXPECT_EQ(0, app_window_is_docked(nullptr));
}

TEST_F(AppWindowTest, OpenFlagsChooseTheParentAndTheFrame) {
    HWND own = CreateWindowExA(0, "WindowTestMain", "own", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    AWINDEX extra{own};
    AWIND* framed = record();
    framed->open_flags = AWIND_OPEN_OWN_FRAME | AWIND_OPEN_FRAMELESS_UNDOCK;
    ASSERT_EQ(0, app_window_open_ex(framed, &extra));
    EXPECT_EQ(own, app_window_floathwnd_get(framed));
    EXPECT_EQ(main_, GetAncestor(app_window_hwnd_get(framed), GA_PARENT));
    EXPECT_EQ(0, app_window_is_docked(framed));
    EXPECT_EQ(app_window_hwnd_get(framed), app_window_composite_hwnd_get(framed));

    AWIND* plain = record(5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED);
    plain->open_flags = AWIND_OPEN_PLAIN_CHILD;
    ASSERT_EQ(0, app_window_open_ex(plain, &extra));
    EXPECT_EQ(nullptr, app_window_floathwnd_get(plain));
    EXPECT_EQ(own, GetAncestor(app_window_hwnd_get(plain), GA_PARENT));
    EXPECT_EQ(1, app_window_is_docked(plain));

    // Closing leaves the caller's own frame alone.
    app_window_close(framed);
    app_window_close(plain);
    EXPECT_TRUE(IsWindow(own));
    DestroyWindow(own);
}

TEST_F(AppWindowTest, AFailedOpenReportsAndLeavesNoWindowBehind) {
    EXPECT_EQ(-1, app_window_open(nullptr));
    EXPECT_EQ(-1, app_window_open_ex(nullptr, nullptr));
    ASSERT_TRUE(shell::window_class_unregister(shell::WindowClass::Float, GetModuleHandleA(nullptr)));
    AWIND* w = record();
    EXPECT_EQ(-1, app_window_open(w));
    ASSERT_NE(0, shell::window_class_register(shell::WindowClass::Float, GetModuleHandleA(nullptr)));
    EXPECT_EQ(std::vector<DWORD>{0xF004}, g_messages);
    EXPECT_EQ(nullptr, w->private_data);
    const auto made = received(WM_NCCREATE);
    ASSERT_EQ(1u, made.size());
    EXPECT_FALSE(IsWindow(made[0].window));  // the child went with the failure
    EXPECT_EQ(0, shell::window_layers().count);

    ASSERT_TRUE(shell::window_class_unregister(shell::WindowClass::Child, GetModuleHandleA(nullptr)));
    EXPECT_EQ(-1, app_window_open(w));
    ASSERT_NE(0, shell::window_class_register(shell::WindowClass::Child, GetModuleHandleA(nullptr)));
    EXPECT_EQ((std::vector<DWORD>{0xF004, 0xF004}), g_messages);
    EXPECT_EQ(nullptr, w->private_data);
}

TEST_F(AppWindowTest, CloseDestroysTheWindowsAndAsksForALayoutUnlessExiting) {
    AWIND* a = record();
    AWIND* b = record();
    ASSERT_EQ(0, app_window_open(a));
    ASSERT_EQ(0, app_window_open(b));
    HWND child = app_window_hwnd_get(a), frame = app_window_floathwnd_get(a);
    standin_log_clear();
    app_window_close(a);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(nullptr, a->private_data);
    EXPECT_EQ(nullptr, app_window_awind_get(child));
    EXPECT_EQ(std::vector<std::string>{"manager.RequestLayout()"}, g2d_log());
    g_exiting = TRUE;
    standin_log_clear();
    app_window_close(b);
    EXPECT_TRUE(g2d_log().empty());
    app_window_close(b);  // closed already
    app_window_close(nullptr);
}

TEST_F(AppWindowTest, DockingAndTextFunctionsActOnlyWhenThereIsSomethingToDo) {
    AWIND* w = record(5, AWIND_FLAG_SHOWN, "One");
    ASSERT_EQ(0, app_window_open(w));
    const size_t opened = received(shell::WM_SIM_RESTYLE).size();
    app_window_dock(w);  // docked already
    app_window_undock(w);
    app_window_undock(w);
    EXPECT_EQ(0, app_window_is_docked(w));
    app_window_dock(w);
    EXPECT_EQ(1, app_window_is_docked(w));
    EXPECT_EQ(opened + 2, received(shell::WM_SIM_RESTYLE).size());

    w->title = "Two";
    app_window_set_text(w);
    EXPECT_EQ("Two", text_of(app_window_hwnd_get(w)));
    EXPECT_EQ("Two", text_of(app_window_floathwnd_get(w)));
    standin_scenario_merge_saving_set(TRUE);
    w->title = "Three";
    app_window_set_text(w);
    EXPECT_EQ("Two", text_of(app_window_hwnd_get(w)));
    app_window_set(w);  // restyles and names the child only
    EXPECT_EQ("Three", text_of(app_window_hwnd_get(w)));
    EXPECT_EQ("Two", text_of(app_window_floathwnd_get(w)));
    EXPECT_EQ(opened + 3, received(shell::WM_SIM_RESTYLE).size());
    g_exiting = TRUE;
    app_window_set(w);
    EXPECT_EQ(opened + 3, received(shell::WM_SIM_RESTYLE).size());

    app_window_update(w);
    w->flags &= ~AWIND_FLAG_SHOWN;
    app_window_update(w);
    EXPECT_EQ(1u, received(shell::WM_SIM_UPDATE).size());
    for (auto f : {app_window_dock, app_window_undock, app_window_set, app_window_set_text, app_window_update}) f(nullptr);
}

TEST_F(AppWindowTest, PositionAndSizeFollowTheFrameWhileUndocked) {
    AWIND* w = record();
    w->rect = {30, 40, 200, 100};
    ASSERT_EQ(0, app_window_open(w));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(1, app_window_get_position(w, &x, &y));
    ASSERT_EQ(1, app_window_get_size(w, &width, &height));
    EXPECT_EQ(30, x);
    EXPECT_EQ(40, y);
    EXPECT_EQ(200, width);
    EXPECT_EQ(100, height);
    w->flags |= AWIND_FLAG_UNDOCKED;
    EXPECT_TRUE(app_window_set_position(w, 300, 310));
    EXPECT_TRUE(app_window_set_size(w, 250, 150));
    RECT frame;
    GetWindowRect(app_window_floathwnd_get(w), &frame);
    EXPECT_EQ((RECT{300, 310, 550, 460}), frame);
    ASSERT_EQ(1, app_window_get_position(w, &x, &y));
    EXPECT_EQ(300, x);
    WINDOWPLACEMENT placement{};
    EXPECT_TRUE(app_window_get_placement(w, &placement));
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ((RECT{300, 310, 550, 460}), placement.rcNormalPosition);
    placement.length = 0;
    placement.rcNormalPosition = {100, 100, 200, 200};
    EXPECT_TRUE(app_window_set_placement(w, &placement));
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ(0, app_window_get_position(nullptr, &x, &y));
    EXPECT_EQ(0, app_window_get_size(nullptr, &width, &height));
    EXPECT_FALSE(app_window_set_position(nullptr, 1, 1));
    EXPECT_FALSE(app_window_get_placement(nullptr, &placement));
    EXPECT_EQ(nullptr, app_window_hwnd_get(nullptr));
}

TEST_F(AppWindowTest, DialogsGetABlockAndAreToldWhenTheyOpenAndClose) {
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    AWIND* w = record();
    EXPECT_EQ(-1, app_window_dialog_open(dialog, nullptr));
    ASSERT_EQ(0, app_window_dialog_open(dialog, w));
    ASSERT_NE(nullptr, w->private_data);
    EXPECT_EQ(dialog, app_window_hwnd_get(w));
    const auto restyle = received(shell::WM_SIM_RESTYLE);
    ASSERT_EQ(1u, restyle.size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(w), restyle[0].lparam);
    EXPECT_EQ(0, shell::window_layers().count);
    app_window_dialog_close(w);
    const auto close = received(shell::WM_SIM_DIALOG_CLOSE);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(w), close[0].lparam);
    EXPECT_EQ(nullptr, w->private_data);
    EXPECT_TRUE(IsWindow(dialog));  // the dialog belongs to its module
    app_window_dialog_close(nullptr);
    DestroyWindow(dialog);
}

TEST_F(AppWindowTest, WheelMessagesGoToTheDialogUnderThePoint) {
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto wheel = [](UINT message, int x, int y) {
        MSG m{};
        m.message = message;
        m.wParam = MAKEWPARAM(0, 120);
        m.lParam = MAKELPARAM(x, y);
        return app_window_is_dlg3d_message(&m);
    };
    EXPECT_EQ(1, wheel(WM_MOUSEWHEEL, 110, 120));
    EXPECT_EQ(0, wheel(WM_MOUSEWHEEL, 500, 500));  // the main window
    EXPECT_EQ(0, wheel(WM_MOUSEMOVE, 110, 120));
    EXPECT_EQ(0, app_window_is_dlg3d_message(nullptr));
    const auto got = received(WM_MOUSEWHEEL);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(dialog, got[0].window);
    DestroyWindow(dialog);
}

TEST_F(AppWindowTest, ChildWindowParentSetReportsOrChangesTheParent) {
    HWND other = CreateWindowExA(0, "WindowTestMain", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    HWND child = CreateWindowExA(0, "WindowTestMain", "child", WS_CHILD, 0, 0, 10, 10, main_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(nullptr, child_window_parent_set(nullptr, other));
    EXPECT_EQ(main_, child_window_parent_set(child, nullptr));
    EXPECT_EQ(main_, child_window_parent_set(child, GetDesktopWindow()));
    EXPECT_EQ(main_, GetAncestor(child, GA_PARENT));
    EXPECT_EQ(main_, child_window_parent_set(child, other));
    EXPECT_EQ(other, GetAncestor(child, GA_PARENT));
    DestroyWindow(other);
}

}  // namespace
