// The command rule and the context menu of child windows. The menu is kept by
// the menu-rendering module: it is built with the library's sim*Menu* functions
// (a menu handle is a menu id there) and opened through the middleware.
#include <algorithm>
#include <new>
#include <vector>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "appframe/menus.h"
#include "appframe/resources.h"
#include "modules/controls.h"
#include "modules/globaldata.h"
#include "modules/graphics2d.h"
#include "modules/menurender.h"
#include "modules/viewwindow.h"
#include "shell/menus/menus.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"

namespace shell {
namespace {

// Flags of the appended items: checked and unchecked check items, a plain item, a separator.
constexpr UINT kChecked = 1, kUnchecked = 0x2000, kPlain = 0, kSeparator = MF_SEPARATOR;
constexpr UINT kAxisMenu = 5386;

// The one window whose context menu exists: item ids are unique in the menu system.
ChildWindow* g_menu_owner = nullptr;
// Context-menu requests this library posted and not yet handled.
std::vector<ContextMenuRequest*> g_queued;
// The window whose menu the build is filling through WM_INITMENU, while it sends it.
ChildWindow* g_filling = nullptr;
// The menu-bar state command 1029 last asked for; -1 until it ran.
int g_menu_bar_remembered = -1;

bool ui_mode_active() {
    IGlobalVars* vars = GetGlobalVars();
    return vars && vars->GetUserInterfaceMode() != 0;
}

void item(AWIND* w, HMENU menu, UINT id, UINT string, UINT flags) {
    char text[128] = "";
    resource_string_get(string, text, sizeof(text));
    simAppendMenu(w, menu, flags, id, text);
}

void check_item(AWIND* w, HMENU menu, UINT id, UINT string, bool checked) {
    item(w, menu, id, string, checked ? kChecked : kUnchecked);
}

void separator(AWIND* w, HMENU menu) { simAppendMenu(w, menu, kSeparator, 0, nullptr); }

bool pin_item_offered(const AWIND* w) { return GetFullScreen() || !(w->flags & AWIND_FLAG_UNDOCKED); }

void frame_items(AWIND* w, HMENU menu) {
    check_item(w, menu, 1025, 5502, w->flags & AWIND_FLAG_UNDOCKED);
    if (pin_item_offered(w)) check_item(w, menu, 1027, 5507, w->flags & AWIND_FLAG_PINNED);
    if (!(w->flags & AWIND_FLAG_NO_CLOSE_ITEM)) item(w, menu, 1026, 5503, kPlain);
}

void menu_build(ChildWindow* o) {
    if (g_menu_owner && g_menu_owner != o) g_menu_owner->menu_destroy();
    o->menu_destroy();
    AWIND* w = o->awind;
    o->menu = simCreateMenu(w);
    if (!o->menu) return;
    g_menu_owner = o;
    if (w->type == WINDOW_TYPE_VIEW3D) {
        g_filling = o;
        SendMessageA(o->hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(o->menu), 0);
        g_filling = nullptr;
        return;
    }
    frame_items(w, o->menu);
    separator(w, o->menu);
    if (!ui_mode_active()) check_item(w, o->menu, 1029, 5505, menu_bar_visible());
    SetContextMenuWindow(w);
}

// The device under the point, and outside full screen its monitor's work area, keep the menu's point.
void menu_frame(HWND window, POINT* client) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (!manager) return;
    POINT screen = *client;
    ClientToScreen(window, &screen);
    const RECT at{screen.x, screen.y, screen.x + 1, screen.y + 1};
    IDisplayDevice* device = manager->GetDeviceAtRect(&at);
    RECT monitor, work;
    if (!device || !manager->GetMonitorRect(device->GetId(), &monitor, &work)) return;
    RECT frame = monitor;
    if (!GetFullScreen() && !IntersectRect(&frame, &monitor, &work)) return;
    screen.x = std::clamp(screen.x, frame.left, frame.right - 1);
    screen.y = std::clamp(screen.y, frame.top, frame.bottom - 1);
    ScreenToClient(window, &screen);
    *client = screen;
}

// In full screen the bar is hidden when shown, or when it is not as the command last left it.
void menu_bar_toggle() {
    const bool visible = menu_bar_visible();
    bool show = !visible;
    if (GetFullScreen() && g_menu_bar_remembered >= 0 && visible != (g_menu_bar_remembered != 0)) show = false;
    g_menu_bar_remembered = show ? 1 : 0;
    MainMenu_Show(show ? TRUE : FALSE);
}

}  // namespace

void ChildWindow::menu_destroy() {
    if (g_menu_owner == this) g_menu_owner = nullptr;
    if (!menu) return;
    context_menu_item_callbacks_forget(awind);
    // Every item goes, the first position each time (separators have no id of their own).
    for (int guard = 0; guard < 256 && simDeleteMenu(awind, menu, 0, MF_BYPOSITION); ++guard) {
    }
    menu = nullptr;
}

void child_view_menu_fill_sent(ChildWindow* o, WPARAM wparam) {
    HMENU menu = reinterpret_cast<HMENU>(wparam);
    if (g_filling != o || menu != o->menu) return;  // posted, or naming another menu
    g_filling = nullptr;
    AWIND* w = o->awind;
    if (w->type != WINDOW_TYPE_VIEW3D || !menu) return;
    if (auto* camera = static_cast<IViewCamera*>(w->view)) camera->AddContextMenuItems(menu);
    separator(w, menu);
    if (w == get_default_3d_window())
        check_item(w, menu, 1028, 5504, is_window_panel_only(w));
    else
        frame_items(w, menu);
    separator(w, menu);
    check_item(w, menu, 5385, 5385, window_titles_get());
    item(w, menu, kAxisMenu, kAxisMenu, kPlain);
    HMENU axis = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kAxisMenu));
    for (UINT id = 5464; id <= 5467; ++id) check_item(w, axis, id, id, window_axis_indicator_get() == id - 5464);
    item(w, menu, 5387, 5387, kPlain);
    separator(w, menu);
    if (!ui_mode_active()) {
        item(w, menu, 1029, 5505, kUnchecked);
        if (!menu_is_visible()) simCheckMenuItem(w, menu, 1029, kChecked);
        separator(w, menu);
    }
    check_item(w, menu, 1030, 5506, mouse_mode_active());
    SetContextMenuWindow(w);
}

bool child_command(ChildWindow* o, WPARAM wparam) {
    const UINT id = LOWORD(wparam);
    if (id >= MENU_DYNAMIC_ID_FIRST && id <= 32511) {
        // lParam is only what the menu system was told; the call is what the library recorded.
        using Handler = void(__stdcall*)(ChildWindow*, UINT);
        if (o->menu)
            if (void* recorded = context_menu_item_callback(o->awind, static_cast<WORD>(id)))
                reinterpret_cast<Handler>(recorded)(o, id);
        return true;
    }
    AWIND* target = o->awind->type == 8 ? get_in_focus_window() : o->awind;
    const DWORD record = reinterpret_cast<DWORD>(target);
    switch (id) {
        case 1025: notify_host(APP_EVENT_WINDOW_DOCK, record); return true;
        case 1026: notify_host(APP_EVENT_WINDOW_CLOSE, record); return true;
        case 1027: notify_host(APP_EVENT_WINDOW_PIN, record); return true;
        case 1028: toggle_panel_only_view(); return true;
        case 1029: menu_bar_toggle(); return true;
        case 1030:
        case 5385:
        case 5388:
        case 5389:
        case 5390:
        case 5464:
        case 5465:
        case 5466:
        case 5467: notify_host(id, 0); return true;
        case 1031: chain_execute(16, 400, nullptr); return true;
        default: return false;
    }
}

void child_context_menu_open(ChildWindow* o, const MSG* mouse, int kind, void* target) {
    AWIND* w = o->awind;
    if (!mouse || !application_get_popup_menus_enabled() || (w->flags & AWIND_FLAG_NO_CONTEXT_MENU)) return;
    if (w->flags & AWIND_FLAG_LOCKED) {
        auto* request = new (std::nothrow) ContextMenuRequest{*mouse, kind, target, o->hwnd};
        if (!request) return;
        g_queued.push_back(request);
        if (!PostMessageA(o->hwnd, WM_SIM_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(request))) {
            g_queued.pop_back();
            delete request;
        }
        return;
    }
    const UINT m = mouse->message;
    POINT point{static_cast<SHORT>(LOWORD(mouse->lParam)), static_cast<SHORT>(HIWORD(mouse->lParam))};
    if ((m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_MOUSEWHEEL)
        ScreenToClient(o->hwnd, &point);
    else if (!(m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
        return;
    if (target) child_menu_target_set(target, point);
    // The host and the view hear of the menu first; one of them may close the window meanwhile (the window
    // may be another than the one whose message is being handled: the main view owns an overlay's menu).
    const WindowHold hold(o->data);
    auto gone = [&hold] { return hold.gone(); };
    notify_host(0x20017, 0);
    notify_host(APP_EVENT_CONTEXT_MENU_BEFORE, 0);
    if (gone()) return;
    menu_build(o);
    if (gone()) return;
    menu_frame(o->hwnd, &point);
    notify_host(APP_EVENT_CONTEXT_MENU_AFTER, 0);
    notify_host(0x20018, 0);
    if (gone()) return;
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !GetFacadeSystem()) return;
    AWIND* owner = w;
    AWIND* view = get_default_3d_window();
    if (!(w->flags & AWIND_FLAG_UNDOCKED) && w != view && view) {
        POINT offset{0, 0};
        MapWindowPoints(GetParent(o->hwnd), main_window(), &offset, 1);
        point.x += offset.x, point.y += offset.y;
        owner = view;
    }
    menus->ResetOpenState();
    FocusFacadeMenu(1, owner);
    menus->SetContextMenuPosition(point.x, point.y);
    OpenFacadeContextMenu(owner);
}

void child_context_menu_queued(ChildWindow* o, LPARAM lparam) {
    auto* request = reinterpret_cast<ContextMenuRequest*>(lparam);
    auto at = std::find(g_queued.begin(), g_queued.end(), request);
    // Only a request this library queued for this window is read; anything else is ignored.
    if (at == g_queued.end() || request->window != o->hwnd) return;
    g_queued.erase(at);
    const ContextMenuRequest copy = *request;
    delete request;
    child_context_menu_open(o, &copy.mouse, copy.kind, copy.target);
}

void child_context_menu_forget(HWND window) {
    auto dead = std::stable_partition(g_queued.begin(), g_queued.end(),
                                      [window](ContextMenuRequest* r) { return r->window != window; });
    for (auto it = dead; it != g_queued.end(); ++it) delete *it;
    g_queued.erase(dead, g_queued.end());
}

int child_context_menus_queued() { return static_cast<int>(g_queued.size()); }

}  // namespace shell
