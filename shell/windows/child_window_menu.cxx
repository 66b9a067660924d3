// The command rule and the context menu of child windows.
#include <new>

#include "appframe/chains.h"
#include "appframe/resources.h"
#include "modules/globaldata.h"
#include "appframe/application.h"
#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr UINT kChecked = MF_CHECKED, kUnchecked = MF_UNCHECKED;

bool ui_mode_active() {
    IGlobalVars* vars = GetGlobalVars();
    return vars && vars->GetUserInterfaceMode() != 0;
}

void item(HMENU menu, UINT id, UINT string, bool checked) {
    char text[128] = "";
    resource_string_get(string, text, sizeof(text));
    AppendMenuA(menu, MF_STRING | (checked ? kChecked : kUnchecked), id, text);
}

void separator(HMENU menu) { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); }

bool pin_item_offered(const AWIND* w) { return GetFullScreen() || !(w->flags & AWIND_FLAG_UNDOCKED); }

void frame_items(HMENU menu, AWIND* w) {
    item(menu, 1025, 5502, w->flags & AWIND_FLAG_UNDOCKED);
    if (pin_item_offered(w)) item(menu, 1027, 5507, w->flags & AWIND_FLAG_PINNED);
    if (!(w->flags & AWIND_FLAG_NO_CLOSE_ITEM)) item(menu, 1026, 5503, false);
}

bool menu_bar_shown() {
    ChildWindowHooks& h = child_window_hooks();
    return h.menu_bar_shown && h.menu_bar_shown();
}

void menu_build(ChildWindow* o) {
    o->menu_destroy();
    o->menu = CreatePopupMenu();
    AWIND* w = o->awind;
    if (w->type == WINDOW_TYPE_VIEW3D) return;  // filled on WM_INITMENU
    frame_items(o->menu, w);
    separator(o->menu);
    if (!ui_mode_active()) item(o->menu, 1029, 5505, menu_bar_shown());
}

}  // namespace

void child_view_menu_fill(ChildWindow* o, HMENU menu) {
    AWIND* w = o->awind;
    if (w->type != WINDOW_TYPE_VIEW3D || !menu) return;
    if (auto* camera = static_cast<IViewCamera*>(w->view)) camera->AddContextMenuItems(menu);
    separator(menu);
    if (w == get_default_3d_window())
        item(menu, 1028, 5504, is_window_panel_only(w));
    else
        frame_items(menu, w);
    separator(menu);
    item(menu, 5385, 5385, window_titles_get());
    HMENU axis = CreatePopupMenu();
    for (UINT id = 5464; id <= 5467; ++id) item(axis, id, id, window_axis_indicator_get() == id - 5464);
    char text[128] = "";
    resource_string_get(5386, text, sizeof(text));
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(axis), text);
    item(menu, 5387, 5387, false);
    separator(menu);
    if (!ui_mode_active()) {
        item(menu, 1029, 5505, !menu_bar_shown());
        separator(menu);
    }
    ChildWindowHooks& h = child_window_hooks();
    item(menu, 1030, 5506, h.mouse_mode_active && h.mouse_mode_active());
    if (h.set_context_menu_window) h.set_context_menu_window(w);
}

bool child_command(ChildWindow* o, WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id >= 0x7000 && id <= 32511) {
        using Handler = void(__stdcall*)(ChildWindow*, UINT);
        if (o->menu && lparam) reinterpret_cast<Handler>(lparam)(o, id);
        return true;
    }
    AWIND* target = o->awind->type == 8 ? get_in_focus_window() : o->awind;
    const DWORD record = reinterpret_cast<DWORD>(target);
    switch (id) {
        case 1025: notify_host(APP_EVENT_WINDOW_DOCK, record); return true;
        case 1026: notify_host(APP_EVENT_WINDOW_CLOSE, record); return true;
        case 1027: notify_host(APP_EVENT_WINDOW_PIN, record); return true;
        case 1028: toggle_panel_only_view(); return true;
        case 1029:
            if (main_window_hooks().menu_bar_show) main_window_hooks().menu_bar_show(!menu_bar_shown());
            return true;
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
    if (!mouse || (w->flags & AWIND_FLAG_NO_CONTEXT_MENU)) return;
    if (w->flags & AWIND_FLAG_LOCKED) {
        auto* request = new (std::nothrow) ContextMenuRequest{*mouse, kind, target};
        if (request && !PostMessageA(o->hwnd, WM_SIM_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(request)))
            delete request;
        return;
    }
    const UINT m = mouse->message;
    POINT point{static_cast<SHORT>(LOWORD(mouse->lParam)), static_cast<SHORT>(HIWORD(mouse->lParam))};
    if ((m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_MOUSEWHEEL)
        ScreenToClient(o->hwnd, &point);
    else if (!(m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
        return;
    if (target) child_menu_target_set(target, point);
    notify_host(0x20017, 0);
    notify_host(APP_EVENT_CONTEXT_MENU_BEFORE, 0);
    menu_build(o);
    notify_host(APP_EVENT_CONTEXT_MENU_AFTER, 0);
    notify_host(0x20018, 0);
    ChildWindowHooks& h = child_window_hooks();
    if (!h.open_facade_context_menu || !GetFacadeSystem()) return;
    AWIND* owner = w;
    AWIND* view = get_default_3d_window();
    if (!(w->flags & AWIND_FLAG_UNDOCKED) && w != view && view) {
        POINT offset{0, 0};
        MapWindowPoints(GetParent(o->hwnd), main_window(), &offset, 1);
        point.x += offset.x, point.y += offset.y;
        owner = view;
    }
    if (h.menu_open_state_reset) h.menu_open_state_reset();
    if (h.focus_facade_menu) h.focus_facade_menu(1, owner);
    if (h.context_menu_position_set) h.context_menu_position_set(point.x, point.y);
    h.open_facade_context_menu(owner);
}

}  // namespace shell
