// The registry of modeless dialogs: registered windows are offered every
// message of the main loop before it is dispatched.
#include <vector>

#include "shell/application/app_messages.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"

namespace {

constexpr int kMenuMode = 1;

// One entry per show; a window shown twice has two.
std::vector<HWND>& registry() {
    static std::vector<HWND> windows;
    return windows;
}

void show(HWND window, int command) {
    ShowWindow(window, command);
    UpdateWindow(window);
}

}  // namespace

namespace shell {

void dialog_hide_all() {
    for (HWND window : registry())
        if (IsWindow(window)) ShowWindow(window, SW_HIDE);
    registry().clear();
}

void dialog_registry_free() { std::vector<HWND>().swap(registry()); }

}  // namespace shell

APPFRAME_API DWORD APPFRAME_CALL dialog_show_modeless(HWND window, BOOL show_flag) {
    auto& windows = registry();
    if (show_flag) {
        shell::main_window_mode_set(kMenuMode, true);
        windows.push_back(window);
        show(window, SW_SHOW);
        return 0;
    }
    show(window, SW_HIDE);
    shell::main_window_mode_set(kMenuMode, false);
    for (auto it = windows.begin(); it != windows.end(); ++it)
        if (*it == window) {
            windows.erase(it);
            break;
        }
    return 0;
}

APPFRAME_API BOOL APPFRAME_CALL dialog_pretranslate_message(MSG* message) {
    auto& windows = registry();
    for (size_t i = 0; i < windows.size();) {
        HWND window = windows[i];
        if (!IsWindow(window)) {
            windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        SendMessageA(window, shell::WM_SIM_PRETRANSLATE, 0, reinterpret_cast<LPARAM>(message));
        if (IsDialogMessageA(window, message)) return TRUE;
        ++i;
    }
    return FALSE;
}
