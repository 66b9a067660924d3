#include "shell/windows/splash.hxx"

#include <atomic>
#include <exception>

#include "appframe/display.h"
#include "modules/content.h"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Written by the splash thread, read by the main thread.
std::atomic<HWND> g_window{nullptr};
HANDLE g_thread = nullptr;
HBITMAP g_bitmap = nullptr;
HMONITOR g_monitor = nullptr;
HDC g_memory = nullptr;
HGDIOBJ g_previous = nullptr;  // what the memory context held before the picture

// Shown centred on the monitor it was made on (left in place while the main window's helper is missing).
void centre(HWND window, UINT async) {
    RECT rect{0, 0, kWidth, kHeight};
    const UINT keep = monitor_rect_center(g_monitor, &rect) ? 0 : SWP_NOMOVE;
    SetWindowPos(window, nullptr, rect.left, rect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW | keep | async);
}

LRESULT CALLBACK splash_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            HDC dc = GetDC(window);
            g_memory = CreateCompatibleDC(dc);
            ReleaseDC(window, dc);
            if (g_memory) g_previous = SelectObject(g_memory, g_bitmap);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            const RECT& r = paint.rcPaint;
            if (g_memory) BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_memory, r.left, r.top, SRCCOPY);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // the picture covers the whole window
        case WM_NCCALCSIZE: return 0;  // no frame: the client area is the whole window
        case WM_NCHITTEST: return HTCLIENT;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATEANDEAT;
        case WM_DISPLAYCHANGE:
            if (IsWindowVisible(window)) centre(window, 0);
            return 0;
        case WM_DESTROY:
            if (g_memory) {
                SelectObject(g_memory, g_previous);
                DeleteDC(g_memory);
                g_memory = nullptr;
            }
            if (g_bitmap) DeleteObject(g_bitmap);
            g_bitmap = nullptr;
            g_window = nullptr;
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

DWORD WINAPI splash_thread(void* ready) {
    WNDCLASSA wc{};
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = splash_proc;
    wc.hInstance = host_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
    wc.lpszClassName = kSplashClassName;
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(WS_EX_NOACTIVATE, kSplashClassName, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT, kWidth,
                                  kHeight, GetDesktopWindow(), nullptr, host_instance(), nullptr);
    if (!window) return 1;
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    g_monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    g_window = window;
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (IsWindow(window)) DestroyWindow(window);
    return 0;
}

HBITMAP load_picture() {
    try {
        const char* path = GetContentManager()->GetSplashImagePath();
        if (!path) return nullptr;
        return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    } catch (const std::exception&) {
        return nullptr;  // no content manager
    }
}

}  // namespace

HWND splash_create() {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ready) return nullptr;
    g_bitmap = load_picture();
    HWND window = nullptr;
    if (g_bitmap) {
        g_thread = CreateThread(nullptr, 0, splash_thread, ready, 0, nullptr);
        if (g_thread) {
            HANDLE waits[2] = {ready, g_thread};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                window = g_window;
            } else {
                CloseHandle(g_thread);
                g_thread = nullptr;
                UnregisterClassA(kSplashClassName, host_instance());
            }
        }
    }
    CloseHandle(ready);
    if (!window && g_bitmap) {
        DeleteObject(g_bitmap);
        g_bitmap = nullptr;
    }
    return window;
}

}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL splash_show(int show) {
    if (show) {
        if (HWND window = g_window) centre(window, SWP_ASYNCWINDOWPOS);
        return;
    }
    if (!g_thread) return;
    if (HWND window = g_window) PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = nullptr;
    UnregisterClassA(kSplashClassName, host_instance());
}

APPFRAME_API HWND APPFRAME_CALL get_splash_hwnd(void) { return g_window; }
