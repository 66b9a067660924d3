// The menu billboard of the managed user interface: one at a time, its texts
// kept as UTF-8 for tests. It is shown as a window of its own (class
// "StandinMenuBillboard", titled with the billboard's title, the prompt and a
// button for each item), made on the thread that sets the billboard: a click on
// an item's button is the user's choice, as the control surface's is.
#include <mutex>
#include <string>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/managedui/control.h"

namespace {

struct Billboard {
    bool shown = false;
    std::string title, prompt;
    std::vector<std::string> items;
    MENU_BILLBOARD_CALLBACK callback = nullptr;
    void* context = nullptr;
};

std::mutex g_mutex;
Billboard g_board;
DWORD g_result = 1;
HWND g_window = nullptr;  // the billboard's window, on the thread that set it

constexpr const wchar_t* kWindowClass = L"StandinMenuBillboard";
constexpr int kFirstItemId = 1000;
constexpr int kItemHeight = 24;

int choose(DWORD selection);

LRESULT CALLBACK billboard_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
        const int index = LOWORD(wparam) - kFirstItemId;
        // Only a button of this window is a choice; a command from elsewhere names none.
        if (index >= 0 && lparam && reinterpret_cast<HWND>(lparam) == GetDlgItem(window, LOWORD(wparam))) {
            choose(static_cast<DWORD>(index));  // may replace or remove this window
            return 0;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void close_window() {
    if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
    g_window = nullptr;
}

void open_window(const wchar_t* title, const wchar_t* prompt, DWORD count, const wchar_t* const* items) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = billboard_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return;
    const int height = kItemHeight * static_cast<int>(count + 2);
    g_window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, title ? title : L"", WS_POPUP | WS_CAPTION, 100, 100, 320,
                               height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!g_window) return;
    CreateWindowExW(0, L"STATIC", prompt ? prompt : L"", WS_CHILD | WS_VISIBLE, 8, 4, 300, kItemHeight - 4, g_window,
                    nullptr, GetModuleHandleW(nullptr), nullptr);
    for (DWORD i = 0; i < count; ++i)
        CreateWindowExW(0, L"BUTTON", items[i] ? items[i] : L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8,
                        kItemHeight * static_cast<int>(i + 1), 300, kItemHeight - 2, g_window,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFirstItemId + i)), GetModuleHandleW(nullptr),
                        nullptr);
    ShowWindow(g_window, SW_SHOWNOACTIVATE);
}

std::string utf8(const wchar_t* text) {
    if (!text) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

}  // namespace

MODULE_FUNCTION DWORD MODULE_CALL VelaLinkMenuBillboardSet(const wchar_t* title, const wchar_t* prompt, DWORD count,
                                                           const wchar_t* const* items,
                                                           MENU_BILLBOARD_CALLBACK callback, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool removal = !title && !prompt && count == 0;
    const DWORD result = removal ? 1 : g_result;
    standin::log_call("managedui", "VelaLinkMenuBillboardSet(%s, %s, %lu) = %lu", removal ? "null" : utf8(title).c_str(),
                      removal ? "null" : utf8(prompt).c_str(), static_cast<unsigned long>(count),
                      static_cast<unsigned long>(result));
    if (removal) {
        g_board = Billboard{};
        close_window();
        return result;
    }
    if (result > 1 || (count && !items)) return result;
    close_window();
    open_window(title, prompt, count, items);
    Billboard board;
    board.shown = true;
    board.title = utf8(title);
    board.prompt = utf8(prompt);
    for (DWORD i = 0; i < count; ++i) board.items.push_back(utf8(items[i]));
    board.callback = callback;
    board.context = context;
    g_board = board;
    return result;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_managedui_billboard_shown(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_board.shown;
}

MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_count(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_board.items.size());
}

MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_text(int which, char* buffer, int size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_board.shown || which < -2 || which >= static_cast<int>(g_board.items.size())) return -1;
    const std::string& text = which == -2 ? g_board.title : which == -1 ? g_board.prompt : g_board.items[which];
    return standin::copy_out(text, buffer, size);
}

MODULE_FUNCTION void MODULE_CALL standin_managedui_billboard_result_set(DWORD result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_result = result;
}

MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_choose(DWORD selection) { return choose(selection); }

namespace {

int choose(DWORD selection) {
    MENU_BILLBOARD_CALLBACK callback;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_board.shown || !g_board.callback) return -1;
        callback = g_board.callback;
        context = g_board.context;
    }
    standin::log_call("managedui", "billboard choice %lu", static_cast<unsigned long>(selection));
    return callback(selection, context);  // unlocked: the callback may set or remove the billboard
}

}  // namespace
