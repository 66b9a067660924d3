// The splash window of a start-up in the built library whose content names a splash
// picture: made on its own thread, centred on its monitor and shown while the
// application starts, and gone once start-up is over.
#include <atomic>
#include <string>
#include <vector>

#include "appframe/display.h"
#include "standins/content/control.h"
#include "test_support/library.hxx"

namespace {

using SplashDll = LibraryExports;

// A picture of the given size, 24 bits a pixel, every pixel grey.
bool write_bitmap(const std::string& path, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height, 0x80);
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) && WriteFile(out, &info, sizeof info, &written, nullptr) &&
              WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    CloseHandle(out);
    return ok;
}

struct Seen {
    std::atomic<bool> stop{false};
    std::atomic<HWND> window{nullptr};
    RECT rect{};
    bool visible = false;
};
using SplashGet = HWND(__stdcall*)();
SplashGet g_get = nullptr;

// Watches for the splash window while the main thread starts the application.
DWORD WINAPI watch(void* argument) {
    auto* seen = static_cast<Seen*>(argument);
    while (!seen->stop) {
        if (HWND window = g_get()) {
            if (IsWindowVisible(window)) {
                GetWindowRect(window, &seen->rect);
                seen->visible = true;
                seen->window = window;
                if (seen->rect.left != 0 || seen->rect.top != 0) return 0;  // placed
            }
        }
        Sleep(1);
    }
    return 0;
}

TEST_F(SplashDll, ShownCentredDuringStartUp) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    g_get = proc<SplashGet>("get_splash_hwnd");
    ASSERT_TRUE(g_get);
    EXPECT_EQ(nullptr, g_get()) << "no splash before start-up";
    const std::string picture = test_support::make_temp_dir("splash_picture") + "\\splash.bmp";
    ASSERT_TRUE(write_bitmap(picture, 64, 48));
    standin_content_set_splash_image(picture.c_str());
    Seen seen;
    HANDLE watcher = CreateThread(nullptr, 0, watch, &seen, 0, nullptr);
    ASSERT_TRUE(watcher);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    seen.stop = true;
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);
    ASSERT_TRUE(application);
    ASSERT_TRUE(seen.visible) << "the splash showed while the application started";
    // 800 x 600, centred on the monitor it was made on.
    HMONITOR monitor = MonitorFromRect(&seen.rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
    EXPECT_EQ(800, seen.rect.right - seen.rect.left);
    EXPECT_EQ(600, seen.rect.bottom - seen.rect.top);
    EXPECT_EQ((info.rcMonitor.right - info.rcMonitor.left - 800) / 2 + info.rcMonitor.left, seen.rect.left);
    EXPECT_EQ((info.rcMonitor.bottom - info.rcMonitor.top - 600) / 2 + info.rcMonitor.top, seen.rect.top);
    EXPECT_EQ(nullptr, g_get()) << "gone at the end of start-up";
    EXPECT_FALSE(IsWindow(seen.window));
    proc<void(__stdcall*)(int)>("splash_show")(0);  // nothing left to hide
    standin_content_set_splash_image(nullptr);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(SplashDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("splash_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=SplashDll.ShownCentredDuringStartUp --child -CFGDIR:" + folder));
}

}  // namespace
