// Application windows after start-up in the built library: their layers and the
// stacking of their child windows, the main window's wheel reaching the child under
// the point, docking, unipix, and their back buffers (geometry by pixel format, GDI
// access, shared surfaces, rendering into a bitmap and the bounds of a size).
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/main_window.h"
#include "appframe/mouse.h"
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "standins/graphics2d/control.h"
#include "standins/support/control.hxx"
#include "test_support/library.hxx"

namespace {

using AppWindowsDll = LibraryExports;


struct Fired {
    MOUSERECT* rect;
    DWORD action;
};
std::vector<Fired> g_fired;
void __stdcall record_fire(MOUSECALLBACK* record, DWORD action) { g_fired.push_back({record->rect, action}); }
std::vector<DWORD> g_codes;
void __stdcall owner_callback(DWORD code, AWIND*, DWORD, DWORD) { g_codes.push_back(code); }

// True when `upper` lies above `lower` among their siblings.
bool stacked_above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

bool logged(const char* module, const std::string& prefix) {
    const std::vector<std::string> log = standin::shared_log_of(module);
    return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.find(prefix) != std::string::npos; });
}

// A record that was never opened (or was closed) has no windows, no picture and no buffer to lend.
TEST_F(LibraryExports, AppWindowFunctionsRefuseRecordsWithoutWindows) {
    auto frame = proc<decltype(&app_window_floathwnd_get)>("app_window_floathwnd_get");
    auto composite = proc<decltype(&app_window_composite_hwnd_get)>("app_window_composite_hwnd_get");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto unipix = proc<decltype(&app_window_unipix_from_pixels)>("app_window_unipix_from_pixels");
    auto thumbnail = proc<decltype(&app_window_render_thumbnail)>("app_window_render_thumbnail");
    auto getdc = proc<decltype(&app_window_getdc)>("app_window_getdc");
    auto lock = proc<decltype(&app_window_lock)>("app_window_lock");
    ASSERT_TRUE(frame && composite && hwnd && unipix && thumbnail && getdc && lock);
    AWIND closed = child_record();
    for (AWIND* w : {static_cast<AWIND*>(nullptr), &closed}) {
        EXPECT_EQ(nullptr, frame(w));
        EXPECT_EQ(nullptr, composite(w));
        EXPECT_EQ(nullptr, hwnd(w));
        XY in{1, 1}, out{};
        EXPECT_EQ(-1, unipix(w, &in, &out));
        HBITMAP bitmap = nullptr;
        void* bits = nullptr;
        EXPECT_EQ(0, thumbnail(w, &bitmap, &bits));
        HDC dc = reinterpret_cast<HDC>(1);
        EXPECT_EQ(-1, getdc(w, &dc));
        EXPECT_EQ(-1, lock(w));
    }
    // Before start-up there is no main window to hold a window: opening fails and leaves no block.
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    ASSERT_TRUE(open);
    AWIND early = child_record();
    EXPECT_EQ(-1, open(&early));
    EXPECT_EQ(nullptr, early.private_data);
    EXPECT_EQ(nullptr, hwnd(&early));
}

TEST_F(AppWindowsDll, LayersRoutingAndBuffers) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto awind = proc<decltype(&app_window_awind_get)>("app_window_awind_get");
    auto order = proc<decltype(&app_window_order_get_all)>("app_window_order_get_all");
    auto to_front = proc<decltype(&app_window_to_front)>("app_window_to_front");
    auto dock = proc<decltype(&app_window_dock)>("app_window_dock");
    auto undock = proc<decltype(&app_window_undock)>("app_window_undock");
    auto is_docked = proc<decltype(&app_window_is_docked)>("app_window_is_docked");
    auto frame = proc<decltype(&app_window_floathwnd_get)>("app_window_floathwnd_get");
    auto composite = proc<decltype(&app_window_composite_hwnd_get)>("app_window_composite_hwnd_get");
    auto set_size = proc<decltype(&app_window_set_size)>("app_window_set_size");
    auto get_size = proc<decltype(&app_window_get_size)>("app_window_get_size");
    auto set_position = proc<decltype(&app_window_set_position)>("app_window_set_position");
    auto get_position = proc<decltype(&app_window_get_position)>("app_window_get_position");
    auto unipix = proc<decltype(&app_window_unipix_from_pixels)>("app_window_unipix_from_pixels");
    auto getdc = proc<decltype(&app_window_getdc)>("app_window_getdc");
    auto releasedc = proc<decltype(&app_window_releasedc)>("app_window_releasedc");
    auto render = proc<decltype(&app_window_render_to_bitmap)>("app_window_render_to_bitmap");
    auto thumbnail = proc<decltype(&app_window_render_thumbnail)>("app_window_render_thumbnail");
    auto sense = proc<decltype(&mouse_sense_register)>("mouse_sense_register");
    auto unsense = proc<decltype(&mouse_sense_unregister)>("mouse_sense_unregister");
    ASSERT_TRUE(open && close && hwnd && awind && order && to_front && dock && undock && is_docked &&
                frame && composite && set_size && get_size && set_position && get_position && unipix && getdc &&
                releasedc && render && thumbnail && sense && unsense);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);

    // Two windows of layer 5 overlapping, one of layer 7 beside them.
    AWIND a = child_record(), b = child_record(), c = child_record();
    a.callback = b.callback = c.callback = owner_callback;
    b.rect = {60, 60, 200, 100};
    c.rect = {400, 30, 200, 100};
    c.layer = 7;
    ASSERT_EQ(0, open(&a));
    ASSERT_EQ(0, open(&b));
    ASSERT_EQ(0, open(&c));
    HWND ha = hwnd(&a), hb = hwnd(&b), hc = hwnd(&c);
    ASSERT_TRUE(IsWindow(ha) && IsWindow(hb) && IsWindow(hc));
    EXPECT_EQ(&a, awind(ha));
    EXPECT_EQ(nullptr, awind(main));
    ASSERT_EQ(GetParent(ha), GetParent(hb));
    ASSERT_EQ(GetParent(ha), GetParent(hc));

    // The newest window of a layer is its topmost; the higher layer lies above the lower.
    AWIND* found = nullptr;
    ASSERT_EQ(0, order(&found, 5, 0));
    EXPECT_EQ(&b, found);
    ASSERT_EQ(0, order(&found, 5, 1));
    EXPECT_EQ(&a, found);
    EXPECT_EQ(-1, order(&found, 5, 2));
    EXPECT_EQ(-1, order(&found, 6, 0));
    EXPECT_TRUE(stacked_above(hb, ha));
    EXPECT_TRUE(stacked_above(hc, hb));
    EXPECT_EQ(0, to_front(&a));
    ASSERT_EQ(0, order(&found, 5, 0));
    EXPECT_EQ(&a, found);
    EXPECT_TRUE(stacked_above(ha, hb));
    EXPECT_TRUE(stacked_above(hc, ha)) << "to the front of its layer, not above a higher one";
    // Where they overlap, the point belongs to the window on top.
    POINT overlap{100, 100};
    EXPECT_EQ(ha, ChildWindowFromPointEx(GetParent(ha), overlap, CWP_SKIPINVISIBLE));
    to_front(&b);
    EXPECT_EQ(hb, ChildWindowFromPointEx(GetParent(ha), overlap, CWP_SKIPINVISIBLE));

    // The main window's wheel goes to the child window under the point, and only its rectangles fire.
    MOUSERECT list_b[] = {{MOUSERECT_PLAIN, 0, 0, 199, 99, 0, 0, MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN, 0, record_fire,
                           nullptr},
                          {}};
    MOUSERECT list_c[] = {{MOUSERECT_PLAIN, 0, 0, 199, 99, 0, 0, MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN, 0, record_fire,
                           nullptr},
                          {}};
    ASSERT_EQ(0, sense(&b, list_b, 0, 0));
    ASSERT_EQ(0, sense(&c, list_c, 0, 0));
    EXPECT_EQ(-1, sense(&c, list_c, 0, 0)) << "a list is registered once";
    auto wheel_at = [&](HWND child, LONG x, LONG y, short delta) {
        POINT p{x, y};
        ClientToScreen(child, &p);
        g_fired.clear();
        SendMessageA(main, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
    };
    wheel_at(hc, 50, 50, 240);
    ASSERT_EQ(2u, g_fired.size()) << "two notches over the layer-7 window";
    EXPECT_EQ(list_c, g_fired[0].rect);
    EXPECT_EQ(MOUSE_WHEEL_UP, g_fired[1].action);
    wheel_at(hb, 150, 80, -60);
    ASSERT_EQ(1u, g_fired.size()) << "less than a notch still fires once";
    EXPECT_EQ(list_b, g_fired[0].rect);
    EXPECT_EQ(MOUSE_WHEEL_DOWN, g_fired[0].action);
    EXPECT_EQ(0, unsense(&b, list_b));
    EXPECT_EQ(-1, unsense(&b, list_b));
    wheel_at(hb, 150, 80, 120);
    EXPECT_TRUE(g_fired.empty()) << "an unregistered list fires nothing";
    unsense(&c, list_c);

    // Unipix: 8192 x 6144 across the window's device (the monitor, 1024 x 768 under Wine's null display).
    XY in{512, 384}, out{};
    ASSERT_EQ(0, unipix(&a, &in, &out));
    EXPECT_EQ(4096, out.x);
    EXPECT_EQ(3072, out.y);
    in = {1024, 0};
    ASSERT_EQ(0, unipix(&a, &in, &out));
    EXPECT_EQ(8192, out.x);
    EXPECT_EQ(-1, unipix(nullptr, &in, &out));
    EXPECT_EQ(-1, unipix(&a, nullptr, &out));
    EXPECT_EQ(-1, unipix(&a, &in, nullptr));

    // Undocked, the window rides in its frame, which is the top-level window; docked again it is a child.
    undock(&a);
    EXPECT_EQ(0, is_docked(&a));
    HWND float_frame = frame(&a);
    ASSERT_TRUE(IsWindow(float_frame));
    EXPECT_EQ(float_frame, GetAncestor(ha, GA_ROOT));
    EXPECT_EQ(float_frame, composite(&a));
    EXPECT_EQ(0, set_position(&a, 300, 200) ? 0 : 1);
    int x = 0, y = 0;
    ASSERT_EQ(1, get_position(&a, &x, &y));
    EXPECT_EQ(300, x);
    EXPECT_EQ(200, y);
    dock(&a);
    EXPECT_EQ(1, is_docked(&a));
    EXPECT_EQ(main, composite(&a));

    // Back-buffer geometry (re-made when the size changes): the client size, rows of a multiple of 4 pixels, the format's bytes per pixel.
    struct Geometry {
        DWORD format_asked, format, width, stride;
    };
    for (const Geometry& g : {Geometry{2, 2, 5, 16}, Geometry{3, 3, 6, 16}, Geometry{6, 6, 5, 32},
                              Geometry{0, 1, 7, 8}, Geometry{1, 1, 9, 12}}) {
        a.buffer.format = g.format_asked;
        g_codes.clear();
        ASSERT_TRUE(set_size(&a, static_cast<int>(g.width), 7));
        EXPECT_EQ(g.width, a.buffer.width) << g.format_asked;
        EXPECT_EQ(7u, a.buffer.height);
        EXPECT_EQ(g.format, a.buffer.format) << g.format_asked;
        EXPECT_EQ(g.stride, a.buffer.stride) << g.format_asked;
        EXPECT_EQ(g.stride * 7, a.buffer.size);
        EXPECT_NE(nullptr, a.buffer.pixels);
        EXPECT_NE(g_codes.end(), std::find(g_codes.begin(), g_codes.end(), 6u)) << "the owner hears of it";
        int width = 0, height = 0;
        ASSERT_EQ(1, get_size(&a, &width, &height));
        EXPECT_EQ(static_cast<int>(g.width), width);
    }

    // GDI draws into the private buffer through the library's memory context.
    a.buffer.format = 6;
    ASSERT_TRUE(set_size(&a, 16, 8));
    HDC dc = nullptr;
    ASSERT_EQ(0, getdc(&a, &dc));
    ASSERT_NE(nullptr, dc);
    SetPixel(dc, 3, 2, RGB(255, 0, 0));
    GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(a.buffer.pixels);
    EXPECT_EQ(0x00FF0000u, pixels[2 * 16 + 3] & 0x00FFFFFFu) << "top-down rows";
    EXPECT_EQ(0u, pixels[0] & 0x00FFFFFFu);
    EXPECT_EQ(0, releasedc(&a, dc));
    EXPECT_EQ(-1, releasedc(&a, nullptr));

    // Windows of one surface id share the surface's geometry and pixels; they have no GDI context.
    AWIND s1 = child_record(), s2 = child_record();
    s1.surface_id = s2.surface_id = 9;
    s2.rect = {50, 300, 300, 120};
    ASSERT_EQ(0, open(&s1));
    ASSERT_EQ(0, open(&s2));
    set_size(&s1, 120, 40);
    EXPECT_EQ(s1.buffer.pixels, s2.buffer.pixels);
    EXPECT_EQ(s1.buffer.stride, s2.buffer.stride);
    EXPECT_EQ(s1.buffer.format, s2.buffer.format);
    EXPECT_TRUE(s1.buffer.format == 2 || s1.buffer.format == 3) << s1.buffer.format;
    dc = reinterpret_cast<HDC>(1);
    EXPECT_EQ(-1, getdc(&s1, &dc));
    EXPECT_EQ(nullptr, dc);
    EXPECT_EQ(-1, releasedc(&s1, reinterpret_cast<HDC>(1)));
    close(&s1);
    set_size(&s2, 140, 50);  // the record outlives one member
    EXPECT_EQ(s2.buffer.format == 2 || s2.buffer.format == 3, true);
    close(&s2);

    // Rendering into a bitmap: the owner draws at the asked size; sizes that are no picture are refused
    // without asking the device for a target.
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(1, render(&a, 64, 32, &bitmap, &bits));
    ASSERT_NE(nullptr, bitmap);
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(64, info.bmWidth);
    EXPECT_EQ(32, info.bmHeight);
    DeleteObject(bitmap);
    struct Size {
        int width, height;
    };
    for (const Size& s : {Size{0, 32}, Size{64, -1}, Size{20000, 20000}, Size{65536, 2}, Size{2, 1 << 30}}) {
        standin_log_clear();
        bitmap = reinterpret_cast<HBITMAP>(1);
        EXPECT_EQ(0, render(&a, s.width, s.height, &bitmap, &bits)) << s.width << " x " << s.height;
        EXPECT_EQ(nullptr, bitmap);
        EXPECT_FALSE(logged("graphics2d", "CreateBitmapTarget(")) << s.width << " x " << s.height;
    }
    a.content_size = {800, 300};
    ASSERT_EQ(1, thumbnail(&a, &bitmap, &bits));
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(400, info.bmWidth);
    EXPECT_EQ(150, info.bmHeight);
    DeleteObject(bitmap);
    EXPECT_EQ(0, thumbnail(nullptr, &bitmap, &bits));
    a.content_size = {0, 300};
    EXPECT_EQ(0, thumbnail(&a, &bitmap, &bits));

    // The render step converts the buffer's changed part (or all of it when the device asks for a full
    // redraw) into the device's surface at the window's place; a buffer smaller than the window's rectangle shows a black box with a white outline instead.
    auto present = proc<decltype(&app_window_render_offscreen_buffer_to_backbuffer)>(
        "app_window_render_offscreen_buffer_to_backbuffer");
    auto rect_add = proc<decltype(&app_window_rect_add)>("app_window_rect_add");
    ASSERT_TRUE(present && rect_add);
    a.buffer.format = 2;
    ASSERT_TRUE(set_size(&a, 32, 8));
    ASSERT_EQ(2, a.buffer.format);
    auto* source = static_cast<WORD*>(a.buffer.pixels);
    source[0] = 0xFFFF;
    source[1] = 0x7C00;  // red without the alpha bit
    const PIXRECT changed{0, 0, 2, 1};
    rect_add(&a, &changed);
    standin_log_clear();
    present(&a);
    IMAGE2 surface{};
    ASSERT_TRUE(standin_graphics2d_surface(0, &surface));
    const auto* row = static_cast<const BYTE*>(surface.pixels) + a.rect.y * surface.stride;
    if (surface.format == 3) {
        const auto* at = reinterpret_cast<const WORD*>(row) + a.rect.x;
        EXPECT_EQ(0xFFDF, at[0]);
        EXPECT_EQ(0xF800, at[1]);
    } else {
        ASSERT_EQ(6, surface.format);
        const auto* at = reinterpret_cast<const DWORD*>(row) + a.rect.x;
        EXPECT_EQ(0x00F8F8F8u, at[0]);
        EXPECT_EQ(0x00F80000u, at[1]);
    }
    EXPECT_FALSE(logged("graphics2d", "FillRect("));
    a.rect.width += 10;
    standin_log_clear();
    present(&a);
    EXPECT_TRUE(logged("graphics2d", "0xFF000000)")) << "the black box";
    EXPECT_TRUE(logged("graphics2d", "0xFFFFFFFF)")) << "its outline";
    a.rect.width -= 10;

    // A window sized far beyond any device (the system stops at 32767 a side) gets no back buffer of
    // 4 GiB with a wrapped size: it has no pixels until it has a size again.
    g_codes.clear();
    ASSERT_TRUE(set_size(&a, 40000, 40000));
    EXPECT_GT(a.buffer.width, 1024u);
    EXPECT_EQ(nullptr, a.buffer.pixels);
    EXPECT_EQ(0u, a.buffer.size);
    EXPECT_NE(g_codes.end(), std::find(g_codes.begin(), g_codes.end(), 6u)) << "the owner hears of it";
    EXPECT_EQ(0, render(&a, 64, 32, &bitmap, &bits) == 1 ? 0 : 1) << "the owner still draws into bitmaps";
    if (bitmap) DeleteObject(bitmap);
    ASSERT_TRUE(set_size(&a, 100, 50));
    EXPECT_NE(nullptr, a.buffer.pixels);
    EXPECT_EQ(200u * 50u, a.buffer.size) << "100 pixels of format 2";

    close(&a);
    close(&b);
    close(&c);
    EXPECT_EQ(nullptr, awind(ha));
    EXPECT_EQ(nullptr, hwnd(&a));
    EXPECT_EQ(nullptr, frame(&a));
    EXPECT_EQ(nullptr, composite(&a));
    EXPECT_EQ(-1, order(&found, 5, 0));
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(AppWindowsDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("appwin_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=AppWindowsDll.LayersRoutingAndBuffers --child -CFGDIR:" +
                                         folder));
}

}  // namespace
