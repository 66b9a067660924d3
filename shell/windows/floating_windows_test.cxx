// The float frame, the shadow drag of docked windows and the 3D dialog window,
// each with the real child window procedure behind it.
#include <algorithm>
#include <vector>

#include "appframe/application.h"
#include "platform/platform_hooks.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_messages.hxx"
#include "shell/windows/window_property.hxx"
#include "standins/log/control.h"

inline bool operator==(const AWIND_SIZE& a, const AWIND_SIZE& b) { return a.width == b.width && a.height == b.height; }
inline bool operator==(const AWIND_RECT& a, const AWIND_RECT& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline void PrintTo(const AWIND_RECT& r, std::ostream* out) {
    *out << "{" << r.x << "," << r.y << "," << r.width << "," << r.height << "}";
}

namespace {

using namespace shell;

std::vector<std::pair<DWORD, DWORD>> g_events;
struct Routed {
    AWIND* window;
    UINT message;
    POINT client;
};
std::vector<Routed> g_routed;

DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD, void*) {
    g_events.push_back({code, parameter});
    return 1;
}
BOOL rectangles_route(AWIND* window, UINT message, WPARAM, LPARAM, POINT client, int) {
    g_routed.push_back({window, message, client});
    return FALSE;
}

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}
RECT client_on_screen(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
LPARAM screen_lparam(LONG x, LONG y) { return MAKELPARAM(x, y); }

class FloatingTest : public window_test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.style = CS_GLOBALCLASS;
            wc.lpfnWndProc = shadow_proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "QVWXSHADOW";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window_hooks().child_window_proc = &child_window_proc;
        window_hooks().float_frame_proc = &float_frame_proc;
        window_hooks().dialog3d_proc = &dialog3d_proc;
        child_window_hooks() = ChildWindowHooks{};
        child_window_hooks().shadow_drag_start = &shadow_drag_start;
        child_window_hooks().rectangles_route = &rectangles_route;
        application_seams().main_window.exists = [] { return TRUE; };
        application_seams().main_window.is_active = [] { return TRUE; };
        g_events.clear();
        g_routed.clear();
        platform::set_host_event_proc(&host_event);
    }
    void TearDown() override {
        platform::set_host_event_proc(nullptr);
        application_seams().main_window = MainWindowSeam{};
        main_window_hooks().is_busy = nullptr;
        child_window_hooks_install();
        WindowFixture::TearDown();
        back_buffer_table_free();
    }
    // Pixel-placed: the window keeps the rectangle it is given.
    AWIND* open(DWORD flags, AWIND_RECT rect) {
        AWIND* w = record(5, flags | AWIND_FLAG_PIXEL_PLACED);
        w->rect = rect;
        EXPECT_EQ(0, app_window_open(w));
        return w;
    }
    static HWND shadow() { return FindWindowA("QVWXSHADOW", "Child Shadow"); }
};

// --- Float frame ---

TEST_F(FloatingTest, AFixedSizeFrameHasNoSizingBorderAndAnswersCaptionOnItsBorders) {
    AWIND* fixed = open(AWIND_FLAG_SHOWN, {10, 10, 200, 100});
    fixed->min_size = fixed->max_size = {200, 100};
    AWIND* sizing = open(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE, {300, 10, 200, 100});
    HWND fixed_frame = app_window_floathwnd_get(fixed), sizing_frame = app_window_floathwnd_get(sizing);
    SetWindowPos(fixed_frame, HWND_TOP, 100, 100, 300, 200, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowPos(sizing_frame, HWND_TOP, 500, 100, 300, 200, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Still made with the sizing border: the fixed record's borders answer caption.
    EXPECT_EQ(HTCAPTION, SendMessageA(fixed_frame, WM_NCHITTEST, 0, screen_lparam(101, 200)));
    EXPECT_EQ(HTLEFT, SendMessageA(sizing_frame, WM_NCHITTEST, 0, screen_lparam(501, 200)));
    EXPECT_EQ(HTCAPTION, SendMessageA(sizing_frame, WM_NCHITTEST, 0, screen_lparam(650, 200)));  // client area

    SendMessageA(fixed_frame, WM_SIM_RESTYLE, 0, 0);
    SendMessageA(sizing_frame, WM_SIM_RESTYLE, 0, 0);
    EXPECT_EQ(0, GetWindowLongA(fixed_frame, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_NE(0, GetWindowLongA(fixed_frame, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_NE(0, GetWindowLongA(sizing_frame, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_EQ(0, GetWindowLongA(sizing_frame, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // Neither carries its window (both docked): both are hidden.
    EXPECT_FALSE(IsWindowVisible(fixed_frame));
    EXPECT_FALSE(IsWindowVisible(sizing_frame));
}

TEST_F(FloatingTest, ACarryingFrameKeepsTheRecordsRectanglesAndFillsItsClientArea) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE, {10, 10, 200, 100});
    app_window_undock(w);
    HWND frame = app_window_floathwnd_get(w), child = app_window_hwnd_get(w);
    ASSERT_EQ(frame, GetParent(child));
    SendMessageA(frame, WM_SIM_RESTYLE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(frame));

    MoveWindow(frame, 100, 120, 300, 200, TRUE);
    const RECT client = client_on_screen(frame);
    EXPECT_EQ((AWIND_RECT{100, 120, 300, 200}), w->float_rect);
    EXPECT_EQ(client.left, w->rect.x);
    EXPECT_EQ(client.top, w->rect.y);
    EXPECT_EQ(client.right - client.left, w->rect.width);
    EXPECT_EQ(client.bottom - client.top, w->rect.height);
    EXPECT_EQ(client, window_rect(child));

    // Inside the frame's own move loop only the end counts.
    SendMessageA(frame, WM_ENTERSIZEMOVE, 0, 0);
    MoveWindow(frame, 150, 160, 320, 220, TRUE);
    EXPECT_EQ((AWIND_RECT{100, 120, 300, 200}), w->float_rect);
    SendMessageA(frame, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ((AWIND_RECT{150, 160, 320, 220}), w->float_rect);
    EXPECT_EQ(client_on_screen(frame), window_rect(child));

    // The focus goes on to the carried window, and the menu system hears of it.
    standin_log_clear();
    SetFocus(frame);
    EXPECT_EQ(child, GetFocus());
    const std::vector<std::string> menus = log_of("menurender");
    EXPECT_NE(menus.end(), std::find(menus.begin(), menus.end(), "FocusChanged(" + window_test::pointer_text(w) + ")"));

    // While start-up is busy a restyle leaves the frame as it is.
    main_window_hooks().is_busy = [] { return TRUE; };
    w->flags &= ~AWIND_FLAG_SHOWN;
    SendMessageA(frame, WM_SIM_RESTYLE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(frame));
    main_window_hooks().is_busy = nullptr;
    SendMessageA(frame, WM_SIM_RESTYLE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(frame));
    w->flags |= AWIND_FLAG_SHOWN;
    app_window_dock(w);
    EXPECT_FALSE(IsWindowVisible(frame));
}

TEST_F(FloatingTest, FrameEventsAndLimits) {
    AWIND* w = open(AWIND_FLAG_SHOWN, {10, 10, 200, 100});
    w->min_size = {120, 80};
    w->max_size = {400, 300};
    HWND frame = app_window_floathwnd_get(w);
    const DWORD record = reinterpret_cast<DWORD>(w);
    EXPECT_EQ(0, SendMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_TRUE(IsWindow(frame));
    SendMessageA(frame, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{APP_EVENT_WINDOW_CLOSE, record}}), g_events);
    g_events.clear();
    SendMessageA(frame, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ((std::pair<DWORD, DWORD>{APP_EVENT_WINDOW_ACTIVATE, record}), g_events[0]);
    g_events.clear();

    RECT border{0, 0, 0, 0};
    AdjustWindowRectEx(&border, GetWindowLongA(frame, GWL_STYLE), FALSE, GetWindowLongA(frame, GWL_EXSTYLE));
    const LONG dx = border.right - border.left, dy = border.bottom - border.top;
    MINMAXINFO info{};
    SendMessageA(frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(120 + dx, info.ptMinTrackSize.x);
    EXPECT_EQ(80 + dy, info.ptMinTrackSize.y);
    EXPECT_EQ(400 + dx, info.ptMaxTrackSize.x);
    EXPECT_EQ(300 + dy, info.ptMaxTrackSize.y);

    // A frame without record closes like any window.
    HWND bare = CreateWindowExA(0, "QVWXFLOAT", "bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(bare, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(bare));
    EXPECT_TRUE(g_events.empty());
}

// --- Shadow drag ---

TEST(ShadowDrag, ZonesOfTheGrabPoint) {
    const RECT client{100, 100, 300, 200};
    struct Case {
        POINT p;
        int hit, zone;
    } cases[] = {{{101, 101}, 2, 13}, {{101, 198}, 2, 16}, {{298, 101}, 2, 14}, {{298, 198}, 2, 17},
                 {{101, 150}, 2, 10}, {{298, 150}, 2, 11}, {{200, 101}, 2, 12}, {{200, 198}, 2, 15},
                 {{200, 150}, 2, 2},  {{104, 104}, 2, 2},  {{200, 150}, 12, 12}};
    for (const Case& c : cases) EXPECT_EQ(c.zone, shadow_zone(client, c.p, c.hit)) << c.p.x << "," << c.p.y;
}

TEST(ShadowDrag, SnappingToNeighboursAndToTheTarget) {
    const RECT client{0, 0, 1000, 800};
    const RECT neighbour{400, 300, 600, 500};
    const RECT start{100, 100, 300, 200};
    struct Case {
        RECT dragged;
        int zone;
        bool keep_inside;
        RECT snapped;
    } cases[] = {
        // A move 10 pixels right of the neighbour jumps onto its right edge, keeping its size.
        {{610, 350, 710, 400}, 2, false, {600, 350, 700, 400}},
        // 16 pixels away: no snap.
        {{616, 350, 716, 400}, 2, false, {616, 350, 716, 400}},
        // Near the target's left and top edges.
        {{12, 9, 112, 59}, 2, false, {0, 0, 100, 50}},
        // A right-edge resize reaching into the neighbour stops on its left edge.
        {{300, 350, 390, 400}, HTRIGHT, false, {300, 350, 400, 400}},
        // Far out: 15 pixels stay inside.
        {{-500, 100, -400, 150}, 2, false, {-85, 100, 15, 150}},
        // Kept inside: pushed in wholly.
        {{950, 100, 1050, 150}, 2, true, {900, 100, 1000, 150}},
        // Kept inside while resizing: the edges not dragged come back from the start, then clipped.
        {{150, 120, 1200, 260}, HTRIGHT, true, {100, 100, 1000, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.snapped, shadow_snap(c.dragged, c.zone, &neighbour, 1, client, c.keep_inside, start))
            << c.dragged.left << "," << c.dragged.top << " zone " << c.zone;
}

TEST_F(FloatingTest, DroppingADraggedWindowOnItsParentOnlyMovesIt) {
    AWIND* w = open(AWIND_FLAG_SHOWN, {100, 100, 200, 100});
    HWND child = app_window_hwnd_get(w), device = device_window(0);
    ASSERT_EQ(device, GetParent(child));
    const RECT start = client_on_screen(child);
    // A press on the caption zone in the middle of the window.
    EXPECT_EQ(0, SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen_lparam(start.left + 50, start.top + 40)));
    HWND drag = shadow();
    ASSERT_NE(nullptr, drag);
    EXPECT_EQ(start, window_rect(drag));
    EXPECT_EQ(drag, GetCapture());
    EXPECT_TRUE(IsWindowVisible(drag));

    // The cursor 200 right and 150 down of the grab point, in the shadow's client coordinates.
    SendMessageA(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50 + 200, 40 + 150));
    RECT moved = start;
    OffsetRect(&moved, 200, 150);
    EXPECT_EQ(moved, window_rect(drag));
    standin_log_clear();
    app_window_draw_rubberband(w);
    EXPECT_EQ(4, standin_log_count());  // the outline on the drag's device

    SendMessageA(drag, WM_LBUTTONUP, 0, MAKELPARAM(250, 190));
    EXPECT_FALSE(IsWindow(drag));
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(device, GetParent(child));
    EXPECT_EQ(moved, window_rect(child));
    EXPECT_EQ(300, w->rect.x);
    EXPECT_EQ(250, w->rect.y);
    standin_log_clear();
    app_window_draw_rubberband(w);
    EXPECT_EQ(0, standin_log_count());
}

TEST_F(FloatingTest, ResizingBelowTheMinimumWidthMovesTheLeftEdgeBack) {
    AWIND* w = open(AWIND_FLAG_SHOWN, {100, 100, 200, 100});
    w->min_size = {120, 60};
    HWND child = app_window_hwnd_get(w);
    const RECT start = client_on_screen(child);
    ASSERT_EQ(1, shadow_drag_start(child, 1, 50, HTCAPTION));  // on the left border
    HWND drag = shadow();
    ASSERT_NE(nullptr, drag);
    // Dragging the left edge 150 pixels right would leave 50 pixels.
    POINT cursor{start.left + 1 + 150, start.top + 50};
    ScreenToClient(drag, &cursor);
    SendMessageA(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cursor.x, cursor.y));
    EXPECT_EQ((RECT{start.right - 120, start.top, start.right, start.bottom}), window_rect(drag));
    SendMessageA(drag, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ((RECT{start.right - 120, start.top, start.right, start.bottom}), window_rect(child));
}

TEST_F(FloatingTest, ADragThatLosesTheMouseCaptureEndsWithoutMovingTheWindow) {
    AWIND* w = open(AWIND_FLAG_SHOWN, {100, 100, 200, 100});
    HWND child = app_window_hwnd_get(w);
    const RECT before = window_rect(child);
    ASSERT_EQ(1, shadow_drag_start(child, 50, 40, HTCAPTION));
    HWND drag = shadow();
    SendMessageA(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 90));
    SetCapture(main_);
    EXPECT_FALSE(IsWindow(drag));
    EXPECT_EQ(before, window_rect(child));
    standin_log_clear();
    app_window_draw_rubberband(w);
    EXPECT_EQ(0, standin_log_count());
    ReleaseCapture();
}

TEST_F(FloatingTest, DroppingWhereNoDeviceIsFoundLeavesTheWindowWhereItWas) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 50, 50, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    HWND child = CreateWindowExA(0, "STATIC", "child", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, owner, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    const RECT before = window_rect(child);
    ASSERT_EQ(1, shadow_drag_start(child, 100, 50, HTCAPTION));
    HWND drag = shadow();
    SendMessageA(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 90));
    EXPECT_NE(before, window_rect(drag));
    SendMessageA(drag, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(IsWindow(drag));
    EXPECT_EQ(before, window_rect(child));
    EXPECT_EQ(owner, GetParent(child));
    DestroyWindow(owner);
    EXPECT_EQ(0, shadow_drag_start(child, 0, 0, HTCAPTION));  // no window: no drag
}

// --- Restyle: docking and undocking through the frame ---

// Resizable records: the frame keeps the sizing border it was made with.
TEST_F(FloatingTest, UndockingPutsTheWindowIntoItsShownFrameAndDockingKeepsItWhereTheFrameShowedIt) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE, {100, 100, 200, 100});
    HWND child = app_window_hwnd_get(w), frame = app_window_floathwnd_get(w);
    app_window_undock(w);
    ASSERT_EQ(frame, GetParent(child));
    EXPECT_TRUE(IsWindowVisible(frame));  // the frame's own restyle showed it
    EXPECT_EQ((AWIND_RECT{100, 100, 200, 100}), w->docked_rect);
    // The frame is sized around the docked size and, new and without a position, cascaded to 0, 0.
    const RECT client = client_on_screen(frame);
    EXPECT_EQ(200, client.right - client.left);
    EXPECT_EQ(100, client.bottom - client.top);
    EXPECT_EQ((RECT{0, 0, w->float_rect.width, w->float_rect.height}), window_rect(frame));
    EXPECT_EQ(client, window_rect(child));

    app_window_dock(w);
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_EQ(device_window(0), GetParent(child));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(client, window_rect(child));
    EXPECT_EQ((AWIND_RECT{client.left, client.top, 200, 100}), w->rect);
}

TEST_F(FloatingTest, AFrameRectangleOffEveryMonitorIsForgotten) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZABLE, {100, 120, 200, 100});
    w->float_rect = {5000, 5000, 300, 200};
    const RECT before = window_rect(app_window_hwnd_get(w));
    app_window_undock(w);
    // Sized around the window where it was.
    EXPECT_EQ(before, client_on_screen(app_window_floathwnd_get(w)));
}

TEST_F(FloatingTest, ADockedKeepInsideWindowLargerThanItsDeviceEndsUndocked) {
    AWIND* w = open(AWIND_FLAG_SHOWN | AWIND_FLAG_KEEP_INSIDE, {0, 0, 1100, 300});
    EXPECT_FALSE(app_window_is_docked(w));
    EXPECT_EQ(1, w->reundock);
    HWND child = app_window_hwnd_get(w);
    EXPECT_EQ(app_window_floathwnd_get(w), GetParent(child));
    EXPECT_EQ(0, SendMessageA(child, WM_SIM_REUNDOCK, 0, 0));
    EXPECT_FALSE(app_window_is_docked(w));
    EXPECT_EQ(1, w->reundock);
}

// --- 3D dialog ---

TEST_F(FloatingTest, ADialogGetsItsObjectAtOpenAndLosesItAtClose) {
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 100, 50, 64, 32, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    AWIND* w = record(5, 0);
    w->min_size = w->max_size = {10, 10};
    w->buffer.width = 64;
    w->buffer.height = 32;
    ASSERT_EQ(0, app_window_dialog_open(dialog, w));
    ChildWindow* object = object_of(w);
    ASSERT_NE(nullptr, dynamic_cast<Dialog3DWindow*>(object));
    EXPECT_EQ(dialog, object->hwnd);
    EXPECT_EQ(w, window_property_get(dialog));
    EXPECT_EQ(0xC8000000u, w->flags);
    EXPECT_EQ(1, w->reundock);
    EXPECT_EQ((AWIND_SIZE{0, 0}), w->min_size);
    EXPECT_EQ((AWIND_SIZE{0, 0}), w->max_size);
    EXPECT_EQ(0u, w->surface_id);  // no callback

    EXPECT_EQ(129, SendMessageA(dialog, WM_GETDLGCODE, 0, 0));
    EXPECT_EQ(0, SendMessageA(dialog, WM_CHAR, 'a', 0));
    EXPECT_EQ(0, SendMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0));
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    // Wheel and non-client presses carry screen points.
    SendMessageA(dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(110, 60));
    SendMessageA(dialog, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(107, 51));
    struct Expected {
        UINT message;
        POINT client;
    } expected[] = {{WM_SIM_DIALOG_KEY, {VK_RETURN, 32766}},
                    {WM_LBUTTONDOWN, {5, 6}},
                    {WM_MOUSEWHEEL, {10, 10}},
                    {WM_NCLBUTTONDBLCLK, {7, 1}}};
    ASSERT_EQ(4u, g_routed.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].message, g_routed[i].message) << i;
        EXPECT_EQ(expected[i].client.x, g_routed[i].client.x) << i;
        EXPECT_EQ(expected[i].client.y, g_routed[i].client.y) << i;
        EXPECT_EQ(w, g_routed[i].window);
    }

    app_window_dialog_close(w);
    EXPECT_EQ(nullptr, window_property_get(dialog));
    g_routed.clear();
    SendMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(g_routed.empty());
    DestroyWindow(dialog);
}

void __stdcall owner_callback(DWORD, AWIND*, DWORD, DWORD) {}

TEST_F(FloatingTest, ADialogDestroyedBeforeItsCloseLetsGoOfItsObjectAndSharedBuffer) {
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 100, 50, 64, 32, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    AWIND* w = record(5, 0);
    w->callback = owner_callback;  // surface 1: a member of the shared buffer table
    ASSERT_EQ(0, app_window_dialog_open(dialog, w));
    ASSERT_NE(nullptr, object_of(w));
    EXPECT_EQ(1, window_test::shared_buffer_members(1));
    DestroyWindow(dialog);
    EXPECT_EQ(nullptr, object_of(w));
    EXPECT_EQ(-1, window_test::shared_buffer_members(1));
    // The next dialog's buffer starts from a table that no longer names the dead one.
    HWND next = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 100, 50, 64, 32, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    AWIND* v = record(5, 0);
    v->callback = owner_callback;
    ASSERT_EQ(0, app_window_dialog_open(next, v));
    EXPECT_EQ(1, window_test::shared_buffer_members(1));
    app_window_dialog_close(w);  // after the window went: nothing left to do
    app_window_dialog_close(v);
    DestroyWindow(next);
}

}  // namespace

TEST_F(FloatingTest, OnlyAPressOnTheCaptionOrAFrameZoneStartsADrag) {
    AWIND* w = open(AWIND_FLAG_SHOWN, {100, 100, 200, 100});
    HWND child = app_window_hwnd_get(w);
    const RECT start = client_on_screen(child);
    const LPARAM middle = screen_lparam(start.left + 50, start.top + 40);
    auto press = [&](WPARAM hit) {
        PostMessageA(child, WM_NCLBUTTONDOWN, hit, middle);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    };
    // The system menu, a growbox, a menu, the scroll bars, the min and max boxes, the help button.
    for (WPARAM hit : {HTSYSMENU, HTGROWBOX, HTMENU, HTHSCROLL, HTVSCROLL, HTMINBUTTON, HTMAXBUTTON, HTHELP}) {
        press(hit);
        EXPECT_EQ(nullptr, shadow()) << "hit code " << hit;
    }
    for (WPARAM hit : {WPARAM(HTCAPTION), WPARAM(HTLEFT), WPARAM(HTBOTTOMRIGHT)}) {
        press(hit);
        HWND drag = shadow();
        EXPECT_NE(nullptr, drag) << "hit code " << hit;
        if (drag) SendMessageA(drag, WM_LBUTTONUP, 0, 0);
    }
}
