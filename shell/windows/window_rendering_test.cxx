// Locking windows for rendering, the GDI context of private back buffers,
// rendering into bitmaps and thumbnails, screenshots, and the window classes.
#include <algorithm>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "test_support.hxx"

namespace {

using window_test::WindowFixture;
using RenderingTest = WindowFixture;

std::vector<std::string> g_steps;
DWORD g_flags_in_callback = 0;

void APPFRAME_CALL render(DWORD code, AWIND* window, DWORD, DWORD) {
    g_steps.push_back("render " + std::to_string(code));
    g_flags_in_callback = window->flags;
    GetDisplayDeviceManager()->GetDevice(0)->GetDrawingContext()->FillRect(0, 0, 4, 4, 0xFF112233);
}
void APPFRAME_CALL before(unsigned, void*) { g_steps.push_back("chain 17"); }
void APPFRAME_CALL after(unsigned, void*) { g_steps.push_back("chain 18"); }

bool logged(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST_F(RenderingTest, LockMakesTheDeviceCurrentOnceAndUnlockAlwaysClearsIt) {
    AWIND* w = open_on_device(0, 0, 0, 50, 50);
    ASSERT_EQ(0, app_window_lock(w));
    EXPECT_TRUE(w->flags & AWIND_FLAG_LOCKED);
    EXPECT_EQ(0, standin_graphics2d_current_device());
    EXPECT_EQ(-1, app_window_lock(w));  // locked already
    EXPECT_EQ(-1, standin_graphics2d_current_device());
    EXPECT_EQ(0, app_window_unlock(w));
    EXPECT_FALSE(w->flags & AWIND_FLAG_LOCKED);
    EXPECT_EQ(-1, app_window_unlock(w));
    EXPECT_EQ(-1, app_window_unlock(nullptr));

    AWIND* no_lock = open_on_device(0, 0, 0, 50, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_NO_LOCK);
    AWIND* nowhere = open_on_device(0, 0, 0, 50, 50);
    SetParent(app_window_hwnd_get(nowhere), main_);
    MoveWindow(app_window_hwnd_get(nowhere), -900, -900, 10, 10, FALSE);
    for (AWIND* refused : {static_cast<AWIND*>(nullptr), no_lock, nowhere}) {
        ASSERT_EQ(0, app_window_lock(w));
        EXPECT_EQ(-1, app_window_lock(refused));
        EXPECT_EQ(-1, standin_graphics2d_current_device());
        app_window_unlock(w);
    }
    standin_graphics2d_device_set(0, STANDIN_G2D_REFUSE_CURRENT, 1);
    EXPECT_EQ(-1, app_window_lock(w));
    EXPECT_FALSE(w->flags & AWIND_FLAG_LOCKED);
    standin_graphics2d_device_set(0, STANDIN_G2D_REFUSE_CURRENT, 0);
    standin_graphics2d_device_set(0, STANDIN_G2D_LOST, 1);
    EXPECT_EQ(-1, app_window_lock(w));
    EXPECT_EQ(-1, standin_graphics2d_current_device());
}

TEST_F(RenderingTest, GetDcSelectsThePrivateBitmapIntoTheOneMemoryContext) {
    AWIND* w = open_on_device(0, 0, 0, 10, 10);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 10, -10, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    shell::data_of(w)->bitmap = bitmap;
    HDC dc = nullptr;
    ASSERT_EQ(0, app_window_getdc(w, &dc));
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(bitmap, GetCurrentObject(dc, OBJ_BITMAP));
    EXPECT_EQ(0, app_window_releasedc(w, dc));
    EXPECT_NE(bitmap, GetCurrentObject(dc, OBJ_BITMAP));  // the saved state is back
    HDC again = nullptr;
    ASSERT_EQ(0, app_window_getdc(w, &again));
    EXPECT_EQ(dc, again);
    app_window_releasedc(w, again);

    w->surface_id = 3;
    HDC none = reinterpret_cast<HDC>(1);
    EXPECT_EQ(-1, app_window_getdc(w, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(-1, app_window_releasedc(w, dc));
    EXPECT_EQ(-1, app_window_getdc(nullptr, &none));
    EXPECT_EQ(-1, app_window_releasedc(nullptr, dc));
    w->surface_id = 0;
    EXPECT_EQ(-1, app_window_releasedc(w, nullptr));
    shell::data_of(w)->bitmap = nullptr;
    DeleteObject(bitmap);
}

TEST_F(RenderingTest, RenderToBitmapRunsTheCallbackBetweenItsChainsOnALockedDevice) {
    platform::chain_system_init();
    chain_insert(17, before);
    chain_insert(18, after);
    g_steps.clear();
    AWIND* w = open_on_device(0, 0, 0, 50, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZING);
    w->callback = render;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(1, app_window_render_to_bitmap(w, 320, 200, &bitmap, &bits));
    platform::chain_system_shutdown();
    EXPECT_EQ((std::vector<std::string>{"chain 17", "render 0", "chain 18"}), g_steps);
    EXPECT_TRUE(g_flags_in_callback & AWIND_FLAG_RENDERING_TO_BITMAP);
    EXPECT_FALSE(g_flags_in_callback & AWIND_FLAG_RESIZING);
    EXPECT_EQ(AWIND_FLAG_SHOWN | AWIND_FLAG_RESIZING, w->flags);  // restored, unlocked
    EXPECT_EQ(-1, standin_graphics2d_current_device());
    ASSERT_NE(nullptr, bitmap);
    ASSERT_NE(nullptr, bits);
    EXPECT_EQ(0xFF112233u, static_cast<DWORD*>(bits)[0]);
    EXPECT_EQ(0u, static_cast<DWORD*>(bits)[5]);
    BITMAP b;
    GetObject(bitmap, sizeof b, &b);
    EXPECT_EQ(320, b.bmWidth);
    DeleteObject(bitmap);
    const auto log = g2d_log();
    EXPECT_TRUE(logged(log, "context 0.CreateBitmapTarget(320,200,6,1,1) = 0"));
    EXPECT_TRUE(logged(log, "context 0.ReleaseTarget()"));
}

TEST_F(RenderingTest, RenderToBitmapRefusesWhatCannotBeRendered) {
    AWIND* w = open_on_device(0, 0, 0, 50, 50);
    w->callback = render;
    BOOL exiting = FALSE;
    static BOOL* exiting_flag = &exiting;
    shell::window_hooks().is_exiting = [] { return *exiting_flag; };
    auto attempt = [&] {
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
        void* bits = &bitmap;
        const int result = app_window_render_to_bitmap(w, 10, 10, &bitmap, &bits);
        EXPECT_EQ(nullptr, bitmap);
        EXPECT_EQ(nullptr, bits);
        return result;
    };
    w->flags = 0;
    EXPECT_EQ(0, attempt());
    w->flags = AWIND_FLAG_SHOWN;
    w->callback = nullptr;
    EXPECT_EQ(0, attempt());
    w->callback = render;
    exiting = TRUE;
    EXPECT_EQ(0, attempt());
    exiting = FALSE;
    standin_graphics2d_device_set(0, STANDIN_G2D_CONTEXT_BEGIN, 1);
    EXPECT_EQ(0, attempt());
    EXPECT_EQ(0u, w->flags & AWIND_FLAG_LOCKED);
    standin_graphics2d_device_set(0, STANDIN_G2D_CONTEXT_BEGIN, 0);
    standin_graphics2d_device_set(0, STANDIN_G2D_REFUSE_CURRENT, 1);
    EXPECT_EQ(0, attempt());
    EXPECT_EQ(0, app_window_render_to_bitmap(nullptr, 10, 10, nullptr, nullptr));
}

TEST_F(RenderingTest, ThumbnailsKeepTheContentAspectWithin400By300) {
    AWIND* w = open_on_device(0, 0, 0, 50, 50);
    w->callback = render;
    struct Case {
        LONG width, height;
        const char* target;
    };
    const Case cases[] = {{800, 600, "400,300"}, {1000, 500, "400,200"}, {300, 600, "150,300"}, {333, 100, "400,120"}};
    for (const Case& c : cases) {
        w->content_size = {c.width, c.height};
        standin_log_clear();
        HBITMAP bitmap = nullptr;
        void* bits = nullptr;
        EXPECT_EQ(1, app_window_render_thumbnail(w, &bitmap, &bits)) << c.width;
        EXPECT_TRUE(logged(g2d_log(), std::string("context 0.CreateBitmapTarget(") + c.target + ",6,1,1) = 0"))
            << c.width << "x" << c.height;
        DeleteObject(bitmap);
    }
    for (AWIND_SIZE size : {AWIND_SIZE{0, 600}, AWIND_SIZE{800, -1}}) {
        w->content_size = size;
        standin_log_clear();
        HBITMAP bitmap = nullptr;
        void* bits = nullptr;
        EXPECT_EQ(0, app_window_render_thumbnail(w, &bitmap, &bits));
        EXPECT_TRUE(g2d_log().empty());
    }
}

TEST_F(RenderingTest, ScreenshotsGoThroughTheDeviceManager) {
    const std::string file = test_support::make_temp_dir("shot") + "main.bmp";
    DWORD width = 0, height = 0;
    EXPECT_EQ(S_OK, app_window_capture_screenshot(&width, &height, file.c_str()));
    EXPECT_EQ(1024u, width);
    EXPECT_EQ(768u, height);
    EXPECT_EQ("BM", test_support::read_file(file).substr(0, 2));
    DestroyDisplayDeviceManager();
    EXPECT_EQ(E_FAIL, app_window_capture_screenshot(&width, &height, file.c_str()));
}

TEST(WindowClasses, AreRegisteredWithTheirNamesStylesAndBrushes) {
    struct Case {
        shell::WindowClass which;
        const char* name;
        UINT style;
        int brush;
    };
    const Case cases[] = {{shell::WindowClass::Child, "QVWXCHILD", 0x400B, BLACK_BRUSH},
                          {shell::WindowClass::Float, "QVWXFLOAT", 0x400B, BLACK_BRUSH},
                          {shell::WindowClass::MenuFloat, "VLXMENUFLOAT", 0x2400B, GRAY_BRUSH},
                          {shell::WindowClass::Dialog3D, "QVWXDLG3D", 0x400B, BLACK_BRUSH},
                          {shell::WindowClass::MenuChild, "VLXMENUCHILD", 0x400B, GRAY_BRUSH}};
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (const Case& c : cases) {
        shell::window_class_unregister(c.which, instance);  // the fixture's registration, when there was one
        EXPECT_EQ(0, shell::window_class_atom(c.which));
        const ATOM atom = shell::window_class_register(c.which, instance);
        ASSERT_NE(0, atom) << c.name;
        EXPECT_EQ(atom, shell::window_class_atom(c.which));
        EXPECT_EQ(0, shell::window_class_register(c.which, instance));  // once only
        WNDCLASSA wc{};
        ASSERT_TRUE(GetClassInfoA(instance, c.name, &wc)) << c.name;
        EXPECT_EQ(c.style, wc.style) << c.name;
        EXPECT_EQ(GetStockObject(c.brush), wc.hbrBackground) << c.name;
        EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), wc.hCursor);
        EXPECT_EQ(nullptr, wc.hIcon);
        EXPECT_EQ(0, wc.cbClsExtra + wc.cbWndExtra);
    }
    // With no procedure filled in, a window of the class gets the default behaviour.
    HWND window = CreateWindowExA(0, "QVWXCHILD", "plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(0, SendMessageA(window, 0x467, 0, 0));
    DestroyWindow(window);
}

}  // namespace
