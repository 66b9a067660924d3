// Child windows: routing of real and synthetic messages, the host events they
// raise, the mouse listener, and the drag and size arithmetic with snapping.
#include <vector>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "platform/platform_hooks.hxx"
#include "platform/threads/chains.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/viewwindow/control.h"

namespace {

using namespace shell;

std::vector<std::pair<DWORD, DWORD>> g_events;
std::vector<MOUSEMSG> g_mouse;

DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD, void*) {
    g_events.push_back({code, parameter});
    return 1;
}
void APPFRAME_CALL listener(MOUSEMSG message) { g_mouse.push_back(message); }

struct Wheel {
    unsigned code;
    DWORD kind, zero;
    float amount;
    DWORD zero2;
};
std::vector<Wheel> g_wheel;
void APPFRAME_CALL wheel_chain(unsigned code, void* pointer) {
    const auto* record = static_cast<const DWORD*>(pointer);
    float amount;
    memcpy(&amount, record + 2, sizeof amount);
    g_wheel.push_back({code, record[0], record[1], amount, record[3]});
}

class ChildWindowTest : public window_test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window_hooks().child_window_proc = &child_window_proc;
        g_events.clear();
        g_mouse.clear();
        platform::set_host_event_proc(&host_event);
    }
    void TearDown() override {
        platform::set_host_event_proc(nullptr);
        unregister_for_all_window_mouse_events(nullptr);
        WindowFixture::TearDown();
        back_buffer_table_free();
    }
    AWIND* open(DWORD flags = AWIND_FLAG_SHOWN) {
        AWIND* w = record(5, flags);
        w->rect = {10, 10, 200, 100};
        EXPECT_EQ(0, app_window_open(w));
        return w;
    }
};

TEST_F(ChildWindowTest, TheObjectLivesFromCreationToDestruction) {
    AWIND* w = open();
    ASSERT_NE(nullptr, object_of(w));
    EXPECT_EQ(app_window_hwnd_get(w), object_of(w)->hwnd);
    EXPECT_EQ(-1, data_of(w)->device_to_restore);
    EXPECT_EQ(w, app_window_awind_get(app_window_hwnd_get(w)));
    HWND child = app_window_hwnd_get(w);
    app_window_close(w);
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(ChildWindowTest, MenuCommandsRaiseTheDockCloseAndPinRequests) {
    AWIND* w = open();
    HWND child = app_window_hwnd_get(w);
    const DWORD record = reinterpret_cast<DWORD>(w);
    for (auto [command, event] : {std::pair{1025u, 0x20009u}, {1026u, 0x2000Au}, {1027u, 0x20043u}, {5385u, 5385u}}) {
        g_events.clear();
        EXPECT_EQ(0, SendMessageA(child, WM_COMMAND, command, 0));
        ASSERT_EQ(1u, g_events.size()) << command;
        EXPECT_EQ(event, g_events[0].first);
        EXPECT_EQ(command == 5385 ? 0u : record, g_events[0].second);
    }
}

TEST_F(ChildWindowTest, APressOnTheCloseZoneRaisesTheCloseEvent) {
    AWIND* w = open();
    RECT r;
    GetWindowRect(app_window_hwnd_get(w), &r);
    EXPECT_EQ(0, SendMessageA(app_window_hwnd_get(w), WM_NCLBUTTONDOWN, 20, MAKELPARAM(r.left + 5, r.top + 5)));
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(static_cast<DWORD>(APP_EVENT_WINDOW_CLOSE), g_events[0].first);
}

TEST_F(ChildWindowTest, MouseDisabledWindowsAnswerMinusOneToEveryButton) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_NO_MOUSE);
    HWND child = app_window_hwnd_get(w);
    for (UINT m : {WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN,
                   WM_MOUSEWHEEL, WM_NCHITTEST})
        EXPECT_EQ(-1, SendMessageA(child, m, 0, 0)) << m;
    EXPECT_TRUE(g_events.empty());
}

TEST_F(ChildWindowTest, UnregisteringWithAnyArgumentClearsTheListener) {
    EXPECT_EQ(1, register_for_all_window_mouse_events(&listener));
    EXPECT_EQ(1, unregister_for_all_window_mouse_events(reinterpret_cast<MOUSE_LISTENER>(0x1234)));
    AWIND* w = open();
    SendMessageA(app_window_hwnd_get(w), WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    EXPECT_TRUE(g_mouse.empty());
}

TEST_F(ChildWindowTest, KeysGoToTheApplicationAndPrivateMessagesAreAnswered) {
    AWIND* w = open();
    HWND child = app_window_hwnd_get(w);
    EXPECT_EQ(1, SendMessageA(child, WM_ERASEBKGND, 0, 0));
    EXPECT_EQ(0, SendMessageA(child, WM_SIM_SKIP_PAINT, 0, 0));
    EXPECT_EQ(1, object_of(w)->skip_paint);
    // A docked window is not re-undocked unless marked.
    EXPECT_EQ(0, SendMessageA(child, WM_SIM_REUNDOCK, 0, 0));
    EXPECT_TRUE(app_window_is_docked(w));
}

TEST_F(ChildWindowTest, TheWheelOverAViewThatTakesItRunsTheWheelChain) {
    AWIND* view = standin_viewwindow_view_create("View");
    view->flags = AWIND_FLAG_SHOWN | AWIND_FLAG_PIXEL_PLACED;
    view->layer = 5;
    ASSERT_EQ(0, app_window_open(view));
    HWND child = app_window_hwnd_get(view);
    g_wheel.clear();
    if (chain_insert(9, wheel_chain) != 0) {  // the chains are not started yet in this program
        platform::chain_system_init();
        ASSERT_EQ(0u, chain_insert(9, wheel_chain));
    }
    auto wheel = [&](SHORT delta) {
        return SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(20, 30));
    };
    wheel(120);  // the view does not take it: the mouse rectangles do
    EXPECT_TRUE(g_wheel.empty());
    standin_viewwindow_camera_wheel_set(view, TRUE);
    struct Case {
        SHORT delta;
        unsigned code;
        float amount;
    } cases[] = {{120, 0x107BC, 1}, {600, 0x107BC, 1}, {720, 0x107BC, 2}, {-120, 0x107BD, 1}, {-1320, 0x107BD, 3}};
    for (const Case& c : cases) {
        g_wheel.clear();
        EXPECT_EQ(0, wheel(c.delta));
        ASSERT_EQ(1u, g_wheel.size()) << c.delta;
        EXPECT_EQ(c.code, g_wheel[0].code);
        EXPECT_EQ(3u, g_wheel[0].kind);
        EXPECT_EQ(0u, g_wheel[0].zero | g_wheel[0].zero2);
        EXPECT_EQ(c.amount, g_wheel[0].amount) << c.delta;
    }
    chain_delete(9, wheel_chain);
    app_window_close(view);
}

TEST(ChildWindowDrag, ZonesOfTheFrameBorder) {
    const RECT frame{100, 100, 300, 200};
    struct Case {
        POINT p;
        int zone;
    } cases[] = {{{101, 101}, 13}, {{299, 101}, 14}, {{101, 199}, 16}, {{299, 199}, 17}, {{200, 101}, 12},
                 {{299, 150}, 11}, {{200, 199}, 15}, {{101, 150}, 10}, {{200, 150}, 1}};
    for (const Case& c : cases) EXPECT_EQ(c.zone, child_drag_zone(frame, c.p)) << c.p.x << "," << c.p.y;
}

TEST(ChildWindowDrag, ResizingStopsAt39AndACornerBelowInBothIsIgnored) {
    const RECT start{100, 100, 200, 200};
    RECT out;
    ASSERT_TRUE(child_drag_apply(start, HTRIGHT, -80, 0, &out));
    EXPECT_EQ((RECT{100, 100, 139, 200}), out);
    ASSERT_TRUE(child_drag_apply(start, HTTOP, 0, 90, &out));
    EXPECT_EQ((RECT{100, 161, 200, 200}), out);
    EXPECT_FALSE(child_drag_apply(start, HTBOTTOMRIGHT, -90, -90, &out));
    ASSERT_TRUE(child_drag_apply(start, 1, 15, -5, &out));
    EXPECT_EQ((RECT{115, 95, 215, 195}), out);
}

TEST(ChildWindowDrag, EdgesWithin15PixelsSnapToTargets) {
    const RECT targets[] = {{0, 0, 1024, 768}, {400, 300, 600, 500}};
    // A move keeps the size: left edge 12 from the monitor's left snaps to 0.
    EXPECT_EQ((RECT{0, 50, 100, 150}), child_drag_snap(RECT{12, 50, 112, 150}, 1, targets, 2));
    // 16 pixels away stays.
    EXPECT_EQ((RECT{16, 50, 116, 150}), child_drag_snap(RECT{16, 50, 116, 150}, 1, targets, 2));
    // A right-edge resize snaps only the right edge to the panel's left.
    EXPECT_EQ((RECT{300, 310, 400, 400}), child_drag_snap(RECT{300, 310, 390, 400}, HTRIGHT, targets, 2));
}

}  // namespace
