// Application windows after start-up in the built library: back buffers converted into
// device surfaces of every format (8-bit through the 3-3-2 palette, colour-keyed,
// 1-5-5-5 copied and made 5-6-5), overlays on the main 3D view placed and composited
// through the overlay chain, an undocked window dragged in full screen, the menu layer's
// mouse going to the menu system, and the frame's menu mode.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "appframe/main_window.h"
#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "standins/graphics2d/control.h"
#include "standins/menurender/control.h"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "test_support/library.hxx"

namespace {

using OverlaysDll = LibraryExports;

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

TEST_F(OverlaysDll, FormatsOverlaysFullScreenDragAndMenuLayer) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto set_size = proc<decltype(&app_window_set_size)>("app_window_set_size");
    auto undock = proc<decltype(&app_window_undock)>("app_window_undock");
    auto frame_of = proc<decltype(&app_window_floathwnd_get)>("app_window_floathwnd_get");
    auto present = proc<decltype(&app_window_render_offscreen_buffer_to_backbuffer)>(
        "app_window_render_offscreen_buffer_to_backbuffer");
    auto rect_add = proc<decltype(&app_window_rect_add)>("app_window_rect_add");
    auto chain = proc<decltype(&chain_execute)>("chain_execute");
    auto enumerate = proc<decltype(&app_window_enumerate_layers)>("app_window_enumerate_layers");
    auto get_window = proc<IMainWindow*(__stdcall*)()>("GetMainWindow");
    ASSERT_TRUE(open && close && hwnd && set_size && undock && frame_of && present && rect_add && chain && enumerate &&
                get_window);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    IMainWindow* main = get_window();
    HWND main_handle = application->GetWindowHandle(0);
    SendMessageA(main_handle, WM_ACTIVATEAPP, TRUE, 0);

    // Conversions into the device's surface: a docked window's changed part lands at its place.
    AWIND a = child_record();
    ASSERT_EQ(0, open(&a));
    auto surface_at = [&](int x) -> const BYTE* {
        IMAGE2 surface{};
        EXPECT_TRUE(standin_graphics2d_surface(0, &surface));
        return static_cast<const BYTE*>(surface.pixels) + a.rect.y * surface.stride +
               (a.rect.x + x) * (surface.format == 6 ? 4 : 2);
    };
    auto convert = [&](int surface_format) {
        standin_graphics2d_device_set(0, STANDIN_G2D_SURFACE_FORMAT, surface_format);
        IMAGE2 surface{};
        standin_graphics2d_surface(0, &surface);  // made anew in that format, zeroed
        const PIXRECT all{0, 0, 8, 1};
        rect_add(&a, &all);
        present(&a);
    };
    auto word = [&](int x) { return *reinterpret_cast<const WORD*>(surface_at(x)); };
    auto dword = [&](int x) { return *reinterpret_cast<const DWORD*>(surface_at(x)); };
    // 8-bit pixels through the 3-3-2 palette: 0xFF is white, 0x1C pure green.
    a.buffer.format = 1;
    ASSERT_TRUE(set_size(&a, 8, 1));
    ASSERT_EQ(1u, a.buffer.format);
    auto* bytes = static_cast<BYTE*>(a.buffer.pixels);
    ASSERT_NE(nullptr, bytes);
    const BYTE row8[8] = {0x00, 0xFF, 0x1C, 0x00, 0x00, 0x00, 0x00, 0xFF};
    std::copy(row8, row8 + 8, bytes);
    convert(6);
    EXPECT_EQ(0x00FFFFFFu, dword(1));
    EXPECT_EQ(0x0000FF00u, dword(2));
    convert(3);
    EXPECT_EQ(0xFFFF, word(1));
    EXPECT_EQ(0x07E0, word(2));
    convert(2);
    EXPECT_EQ(0x7FFF, word(1));
    EXPECT_EQ(0x03E0, word(2));
    // Colour-keyed: pixels equal to the first one leave the surface as it was (also four at a time).
    a.flags |= AWIND_FLAG_COLOUR_KEYED;
    standin_graphics2d_device_set(0, STANDIN_G2D_SURFACE_FORMAT, 3);
    IMAGE2 surface{};
    ASSERT_TRUE(standin_graphics2d_surface(0, &surface));
    std::fill_n(const_cast<BYTE*>(surface_at(0)), 16, BYTE{0x55});
    const PIXRECT all{0, 0, 8, 1};
    rect_add(&a, &all);
    present(&a);
    EXPECT_EQ(0x5555, word(0)) << "the key";
    EXPECT_EQ(0xFFFF, word(1));
    EXPECT_EQ(0x5555, word(4)) << "a run of four keys";
    EXPECT_EQ(0xFFFF, word(7));
    standin_graphics2d_device_set(0, STANDIN_G2D_SURFACE_FORMAT, 6);
    ASSERT_TRUE(standin_graphics2d_surface(0, &surface));
    std::fill_n(const_cast<BYTE*>(surface_at(0)), 32, BYTE{0x55});
    rect_add(&a, &all);
    present(&a);
    EXPECT_EQ(0x55555555u, dword(3));
    EXPECT_EQ(0x00FFFFFFu, dword(7));
    a.flags &= ~AWIND_FLAG_COLOUR_KEYED;
    // 1-5-5-5 pixels: copied to a 1-5-5-5 surface, made 5-6-5 (keyed: only those with the alpha bit).
    a.buffer.format = 2;
    ASSERT_TRUE(set_size(&a, 8, 2));
    ASSERT_TRUE(set_size(&a, 8, 1));
    ASSERT_EQ(2u, a.buffer.format);
    auto* words = static_cast<WORD*>(a.buffer.pixels);
    const WORD row16[8] = {0xFFFF, 0x7C00, 0x83E0, 0x801F, 0x0000, 0x0000, 0x0000, 0x0000};
    std::copy(row16, row16 + 8, words);
    convert(2);
    EXPECT_EQ(0xFFFF, word(0));
    EXPECT_EQ(0x7C00, word(1));
    convert(3);
    EXPECT_EQ(0xFFDF, word(0));
    EXPECT_EQ(0xF800, word(1));
    EXPECT_EQ(0x07C0, word(2));
    EXPECT_EQ(0x001F, word(3));
    a.flags |= AWIND_FLAG_COLOUR_KEYED;
    for (int format : {2, 3}) {
        standin_graphics2d_device_set(0, STANDIN_G2D_SURFACE_FORMAT, format);
        ASSERT_TRUE(standin_graphics2d_surface(0, &surface));
        std::fill_n(const_cast<BYTE*>(surface_at(0)), 16, BYTE{0x55});
        rect_add(&a, &all);
        present(&a);
        EXPECT_EQ(0x5555, word(1)) << format << ": no alpha bit, left as it was";
        EXPECT_NE(0x5555, word(2)) << format;
    }
    a.flags &= ~AWIND_FLAG_COLOUR_KEYED;
    standin_graphics2d_device_set(0, STANDIN_G2D_SURFACE_FORMAT, 6);

    // Overlays on the main 3D view: opened before the view, they follow it into its device's window; the
    // overlay chain asks them to be placed for the view's size, then composites them into the surface.
    AWIND overlay = child_record();
    overlay.flags = AWIND_FLAG_SHOWN | AWIND_FLAG_OVERLAY | AWIND_FLAG_RESIZABLE;
    overlay.rect = {};
    overlay.unipix = {0, 0, 4096, 3072};  // the top-left quarter of the view
    ASSERT_EQ(0, open(&overlay));
    AWIND view = child_record();
    view.type = WINDOW_TYPE_VIEW3D;
    view.flags |= AWIND_FLAG_VIEW_HOST;
    view.rect = {0, 0, 400, 300};
    standin_viewwindow_window_add(&view, FALSE);
    standin_viewwindow_default_set(&view);
    ASSERT_EQ(0, open(&view));
    HWND view_window = hwnd(&view);
    ASSERT_EQ(GetParent(view_window), GetParent(hwnd(&overlay))) << "the overlay is carried with its view";
    ASSERT_EQ(400u, view.buffer.width);
    chain(25, 0, &view);
    pump_messages();  // the overlay hears that the view's size changed
    EXPECT_EQ(200, overlay.rect.width);
    EXPECT_EQ(150, overlay.rect.height);
    EXPECT_EQ(400, overlay.view_size.width);
    standin_log_clear();
    chain(25, 0, &view);
    EXPECT_TRUE(::standin_logged("graphics2d", "LockSurface(")) << "composited into the surface";
    chain(25, 0, &a);  // not a view host: nothing
    // The end of a move or size loop places the view and its overlays again.
    SendMessageA(view_window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(200, overlay.rect.width);
    close(&overlay);
    standin_viewwindow_default_set(nullptr);
    standin_viewwindow_window_remove(&view);

    // The frame's menu mode follows a device that needs it.
    standin_graphics2d_device_set(0, STANDIN_G2D_MENU_MODE, 1);
    enumerate(nullptr, nullptr, 0);
    EXPECT_EQ(1, main->GetMode());
    standin_graphics2d_device_set(0, STANDIN_G2D_MENU_MODE, 0);
    enumerate(nullptr, nullptr, 0);
    EXPECT_EQ(0, main->GetMode());

    // A window of the menu layer gives its mouse to the menu system, at its place on the device.
    AWIND menu_window = child_record();
    menu_window.layer = AWIND_MENU_LAYER;
    ASSERT_EQ(0, open(&menu_window));
    standin_menurender_set(STANDIN_MENU_TAKES_MOUSE, 1);
    standin_log_clear();
    SendMessageA(hwnd(&menu_window), WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
    SendMessageA(hwnd(&menu_window), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    EXPECT_TRUE(::standin_logged("menurender", "HandleMenuMouseInput(")) << "the menu system has the mouse";
    standin_menurender_set(STANDIN_MENU_TAKES_MOUSE, 0);
    close(&menu_window);

    // An undocked window dragged by its client area in full screen, snapping to the monitor's edges (a
    // listed 3D view that is not open is no target).
    ASSERT_EQ(0u, proc<decltype(&application_fullscreen_set)>("application_fullscreen_set")(1));
    AWIND closed_view = child_record();
    closed_view.type = WINDOW_TYPE_VIEW3D;
    standin_viewwindow_window_add(&closed_view, FALSE);
    AWIND f = child_record();
    f.float_rect = {300, 200, 200, 100};
    ASSERT_EQ(0, open(&f));
    undock(&f);
    HWND frame = frame_of(&f);
    HWND fh = hwnd(&f);
    ASSERT_TRUE(IsWindowVisible(frame));
    const RECT before = window_rect(frame);
    SendMessageA(fh, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    SendMessageA(fh, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    SendMessageA(fh, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 60));
    SendMessageA(fh, WM_LBUTTONUP, 0, MAKELPARAM(80, 60));
    RECT after = window_rect(frame);
    EXPECT_EQ(before.left + 30, after.left);
    EXPECT_EQ(before.top + 10, after.top);
    // Near the monitor's left edge it snaps onto it.
    POINT client{50, 50};
    SendMessageA(fh, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    SendMessageA(fh, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x - after.left + 8, client.y));
    SendMessageA(fh, WM_LBUTTONUP, 0, MAKELPARAM(client.x - after.left + 8, client.y));
    EXPECT_EQ(0, window_rect(frame).left) << "8 pixels from the edge: onto it";
    // By its frame's left border, towards and past the right one: the window's width stops at 39.
    RECT framed = window_rect(frame);
    POINT edge{framed.left + 1, framed.top + 40};
    ScreenToClient(fh, &edge);
    SendMessageA(fh, WM_MOUSEMOVE, 0, MAKELPARAM(edge.x, edge.y));
    SendMessageA(fh, WM_SETCURSOR, reinterpret_cast<WPARAM>(fh), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(LoadCursor(nullptr, IDC_SIZEWE), GetCursor()) << "the border's cursor";
    SendMessageA(fh, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge.x, edge.y));
    SendMessageA(fh, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge.x + 150, edge.y));
    EXPECT_TRUE(f.flags & AWIND_FLAG_RESIZING);
    SendMessageA(fh, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge.x + 400, edge.y));
    SendMessageA(fh, WM_LBUTTONUP, 0, MAKELPARAM(edge.x + 400, edge.y));
    RECT inner{};
    GetClientRect(fh, &inner);
    EXPECT_EQ(39, inner.right) << "the window within its frame";
    EXPECT_FALSE(f.flags & AWIND_FLAG_RESIZING);
    standin_viewwindow_window_remove(&closed_view);
    close(&f);
    proc<decltype(&application_fullscreen_set)>("application_fullscreen_set")(0);

    close(&view);
    close(&a);
    // With no device windows and no windows of its own the main window paints its background black.
    standin_graphics2d_reset();
    ASSERT_EQ(nullptr, GetWindow(main_handle, GW_CHILD));
    HDC dc = GetDC(main_handle);
    SetPixel(dc, 5, 5, RGB(200, 10, 10));
    EXPECT_EQ(1, SendMessageA(main_handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 5));
    ReleaseDC(main_handle, dc);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(OverlaysDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("overlays_dll");
    EXPECT_EQ(0u, test_support::run_self(
                      "--gtest_filter=OverlaysDll.FormatsOverlaysFullScreenDragAndMenuLayer --child -CFGDIR:" + folder));
}

}  // namespace
