// The splash window: made on its own thread from the content manager's picture,
// centred through the main window's monitor helper, shown, and closed.
#include <gtest/gtest.h>

#include <string>

#include "appframe/display.h"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/splash.hxx"
#include "standins/content/control.h"
#include "test_support.hxx"

namespace {

HMONITOR g_centred_on = nullptr;

// Stands in for the main window's helper: a fixed place, so that a move is seen.
void centre_at_100_50(HMONITOR monitor, RECT* rect) {
    g_centred_on = monitor;
    OffsetRect(rect, 100 - rect->left, 50 - rect->top);
}

// A small 24-bit bitmap file.
std::string write_bitmap(const std::string& folder) {
    const int width = 8, height = 6, stride = 24;
    BITMAPINFOHEADER info{sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + stride * height;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    bytes.append(stride * height, '\x40');
    const std::string path = folder + "splash.bmp";
    EXPECT_TRUE(test_support::write_file(path, bytes));
    return path;
}

bool class_registered() {
    WNDCLASSA wc;
    return GetClassInfoA(GetModuleHandleA(nullptr), shell::kSplashClassName, &wc) != FALSE;
}

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// The splash thread applies an asynchronous show when it gets to it.
bool wait_visible(HWND window) {
    for (int i = 0; i < 200 && !IsWindowVisible(window); ++i) Sleep(10);
    return IsWindowVisible(window) != FALSE;
}

class Splash : public testing::Test {
protected:
    void SetUp() override {
        standin_content_reset();
        g_centred_on = nullptr;
        shell::display_hooks() = shell::DisplayHooks{};
        shell::display_hooks().monitor_rect_center = centre_at_100_50;
        folder_ = test_support::make_temp_dir("splash");
    }
    void TearDown() override {
        splash_show(0);
        standin_content_reset();
        shell::display_hooks() = shell::DisplayHooks{};
    }
    std::string folder_;
};

TEST_F(Splash, ShownOnItsOwnThreadAndGoneWhenClosed) {
    standin_content_set_splash_image(write_bitmap(folder_).c_str());
    HWND window = shell::splash_create();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, get_splash_hwnd());
    EXPECT_NE(GetCurrentThreadId(), GetWindowThreadProcessId(window, nullptr));
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    EXPECT_STREQ("SkyruneSplash", name);
    EXPECT_EQ(0x40u, GetClassLongA(window, GCL_STYLE));
    // A bare pop-up: the system itself keeps clip-siblings on every top-level window.
    EXPECT_EQ(static_cast<LONG>(WS_POPUP), GetWindowLongA(window, GWL_STYLE) & ~WS_CLIPSIBLINGS);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(window));

    splash_show(1);
    ASSERT_TRUE(wait_visible(window));
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), g_centred_on);
    const RECT placed = window_rect(window);
    EXPECT_EQ(100, placed.left);
    EXPECT_EQ(50, placed.top);
    EXPECT_EQ(800, placed.right - placed.left);
    EXPECT_EQ(600, placed.bottom - placed.top);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(800, client.right);  // no frame
    EXPECT_EQ(600, client.bottom);

    splash_show(0);
    EXPECT_EQ(nullptr, get_splash_hwnd());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(class_registered());
    splash_show(1);  // no splash: nothing happens
    splash_show(0);
    EXPECT_EQ(nullptr, get_splash_hwnd());
}

TEST_F(Splash, TheWindowTakesNoActivationAndReCentresOnADisplayChange) {
    standin_content_set_splash_image(write_bitmap(folder_).c_str());
    HWND window = shell::splash_create();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(HTCLIENT, SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(400, 300)));
    EXPECT_EQ(MA_NOACTIVATEANDEAT, SendMessageA(window, WM_MOUSEACTIVATE, 0, 0));

    // Hidden: a display change leaves it where it is.
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(nullptr, g_centred_on);

    splash_show(1);
    ASSERT_TRUE(wait_visible(window));
    SetWindowPos(window, nullptr, 5, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(5, window_rect(window).left);
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_EQ(100, window_rect(window).left);
    EXPECT_EQ(50, window_rect(window).top);
}

TEST_F(Splash, WithoutAPictureThereIsNoSplash) {
    const std::string not_a_bitmap = folder_ + "splash.txt";
    ASSERT_TRUE(test_support::write_file(not_a_bitmap, "text"));
    struct Case {
        const char* name;
        void (*script)(const std::string& path);
    } cases[] = {
        {"no path", [](const std::string&) {}},
        {"no content manager", [](const std::string&) { standin_content_fail_next_get("no content"); }},
        {"no file", [](const std::string& path) { standin_content_set_splash_image((path + ".missing").c_str()); }},
        {"not a bitmap", [](const std::string& path) { standin_content_set_splash_image(path.c_str()); }},
    };
    for (const Case& c : cases) {
        standin_content_reset();
        c.script(not_a_bitmap);
        EXPECT_EQ(nullptr, shell::splash_create()) << c.name;
        EXPECT_EQ(nullptr, get_splash_hwnd()) << c.name;
        EXPECT_FALSE(class_registered()) << c.name;
        splash_show(1);
        splash_show(0);
    }
}

}  // namespace
