// The menu bar's keyboard handling, run for every queued message before the
// main loop dispatches it: Alt gives the bar the focus, a held Alt hides it,
// Alt+Enter is left to the main window, and keys go to an open menu.
#include "modules/globaldata.h"
#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/menus/menus.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr LPARAM kRepeatBit = 1 << 30;

// The keys of a focused bar or an open menu go to the Facade menus.
bool to_menus(IMenuSystem* menus, IFacadeSystem* facade, UINT key) {
    if (key == VK_ESCAPE) {
        facade->Menus(FACADE_MENUS_DISMISS);
        menus->SetMenuBarFocus(FALSE);
    }
    facade->HandleKey(key, TRUE);
    return true;
}

bool key_down(IMenuSystem* menus, IFacadeSystem* facade, const MSG& message, DWORD* state) {
    const UINT key = static_cast<UINT>(message.wParam);
    if (message.message == WM_SYSKEYDOWN && key == VK_MENU) state[kAltDown] = 1;
    state[kKeySeen] = 1;
    if (key == VK_RETURN) state[kEnterDown] = 1;
    if (state[kAltDown] && state[kEnterDown]) return false;  // Alt+Enter is the main window's
    bool consumed = false;
    if (state[kAltDown] && (message.lParam & kRepeatBit)) {
        if (menu_bar_visible()) {
            menus->SetMenuBarFocus(TRUE);
            menus->ShowMenuBar(FALSE);
            menus->SetMenuBarFocus(FALSE);
        }
        consumed = true;
    } else if (state[kAltDown]) {
        facade->Menus(FACADE_MENUS_DISMISS);
        HWND window = main_window();
        if (GetActiveWindow() != window) {
            SetActiveWindow(window);
            SetFocus(window);
            view_window_select(get_default_3d_window());
            menus->SetMenuBarFocus(TRUE);
        } else {
            menus->SetMenuBarFocus(menus->MenuBarHasFocus() ? FALSE : TRUE);
        }
        menus->ShowMenuBar(TRUE);
        if (menus->MenuBarHasFocus()) facade->Menus(FACADE_MENUS_FOCUS);
        consumed = true;
    } else if (menus->MenuBarHasFocus()) {
        return to_menus(menus, facade, key);
    }
    return menus->IsMenuOpen() ? to_menus(menus, facade, key) : consumed;
}

bool key_up(IMenuSystem* menus, DWORD* state) {
    if (state[kReleasePending]) {
        state[kReleasePending] = 0;
        if (menu_bar_visible()) {
            menus->SetMenuBarFocus(FALSE);
            menus->SelectMenuBarItem(-2);
        }
    }
    const bool alt_enter = state[kAltDown] && state[kEnterDown];
    const bool alt_was_down = state[kAltDown] != 0;
    state[kAltDown] = state[kEnterDown] = state[kKeySeen] = 0;
    if (alt_enter) {
        state[kReleasePending] = 1;  // its release is not swallowed; the next one clears the bar
        return false;
    }
    return alt_was_down;
}

}  // namespace

bool menu_bar_pretranslate(MSG* message, DWORD* state) {
    if (!message || !state) return false;
    const UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYDOWN && kind != WM_SYSKEYUP) return false;
    if (GetGlobalVars()->GetUserInterfaceMode() == GLOBALDATA_UI_MODE_BLOCKING) return false;
    IMenuSystem* menus = GetMenuSystem();
    IFacadeSystem* facade = GetFacadeSystem();
    if (!menus || !menus->MenuBarExists() || !facade) return false;
    if (kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN) return key_down(menus, facade, *message, state);
    return key_up(menus, state);
}

}  // namespace shell
