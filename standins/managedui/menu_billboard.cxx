// The menu billboard of the managed user interface: one at a time, its texts
// kept as UTF-8 for tests, the user's choice played by the control surface.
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
        return result;
    }
    if (result > 1 || (count && !items)) return result;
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

MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_choose(DWORD selection) {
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
