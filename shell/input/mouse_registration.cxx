// Registering, updating and unregistering lists of mouse rectangles, and the
// tooltip window that shows their help texts.
#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "appframe/resources.h"
#include "appframe/tables.h"
#include "modules/viewwindow.h"
#include "platform/platform_hooks.hxx"
#include "shell/input/mouse.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"

namespace shell {
namespace {

constexpr UINT_PTR kToolId = 0xEB1BABA;
constexpr DWORD kToolInfoSize = 48;  // the tool record without its reserved word
constexpr size_t kTextMax = 80;

// The text a rectangle's tooltip shows: its own, else its help id's resource string.
void tooltip_text_of(MOUSERECT* rect, char (&text)[kTextMax + 1]) {
    text[0] = 0;
    if (!rect) {
        resource_string_get(0, text, sizeof text);
    } else if (rect->registration && rect->registration->tooltip_text) {
        std::strncpy(text, rect->registration->tooltip_text, kTextMax);
        text[kTextMax] = 0;
    } else {
        resource_string_get(rect->help_id, text, sizeof text);
    }
}

// Points the window's one tool at the rectangle (or at nothing).
void tool_set(AWIND* window, MOUSERECT* rect) {
    AWINDDATA* data = data_of(window);
    if (!data || !data->tooltip) return;
    char text[kTextMax + 1];
    tooltip_text_of(rect, text);
    TOOLINFOA tool{};
    tool.cbSize = kToolInfoSize;
    tool.hwnd = data->child;
    tool.uId = kToolId;
    SendMessageA(data->tooltip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool));
    tool.cbSize = kToolInfoSize;
    tool.hwnd = data->child;
    tool.uId = kToolId;
    tool.rect = RECT{};
    if (rect) tool.rect = RECT{0, 0, static_cast<LONG>(window->buffer.width), static_cast<LONG>(window->buffer.height)};
    tool.hinst = platform::language_module();
    tool.lpszText = text;
    SendMessageA(data->tooltip, TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool tooltip_shown(AWIND* window, MOUSERECT* rect) {
    AWINDDATA* data = data_of(window);
    const MouseGlobals& g = mouse_globals();
    return (data && data->tooltip_rect == rect) || (g.tooltip_window == window && g.tooltip_rect == rect);
}

struct Walk {
    AWIND* window;
    bool kit;
    DWORD parameter;
};

// Sets the records of the rectangles from `rect` to the end of their level and
// grows `box` over them; returns the rectangle that ended the level (kind 0 or 3), or null.
MOUSERECT* walk_level(const Walk& walk, MOUSERECT* rect, LONG origin_x, LONG origin_y, LONG* box) {
    for (;; ++rect) {
        if (rect->kind == MOUSERECT_END || rect->kind == MOUSERECT_END_CHILDREN) return rect;
        if (rect->kind == MOUSERECT_PLACEHOLDER) continue;
        MOUSEREG* reg = rect->registration;
        if (!reg) {  // made at registration, or by an update of a rectangle added since
            reg = new (std::nothrow) MOUSEREG{};
            if (!reg) continue;
            rect->registration = reg;
        }
        reg->left = rect->x + origin_x;
        reg->top = rect->y + origin_y;
        reg->right = reg->left + rect->cx + 1;
        reg->bottom = reg->top + rect->cy + 1;
        reg->origin_x = origin_x;
        reg->origin_y = origin_y;
        reg->user_parameter = walk.parameter;
        if (walk.kit && rect->kind == MOUSERECT_PLAIN) WindowVDK_RegisterMouseRect(rect, TRUE);
        if (rect->kind == MOUSERECT_PARENT) {
            LONG inner[4] = {reg->left, reg->top, reg->right, reg->bottom};
            MOUSERECT* end = walk_level(walk, rect + 1, reg->left, reg->top, inner);
            reg->left = inner[0], reg->top = inner[1], reg->right = inner[2], reg->bottom = inner[3];
            if (tooltip_shown(walk.window, rect)) mouse_tooltip_refresh(walk.window, rect);
            box[0] = box[0] < reg->left ? box[0] : reg->left;
            box[1] = box[1] < reg->top ? box[1] : reg->top;
            box[2] = box[2] > reg->right ? box[2] : reg->right;
            box[3] = box[3] > reg->bottom ? box[3] : reg->bottom;
            if (!end || end->kind == MOUSERECT_END) return end;  // a nested list missing its end
            rect = end;
            continue;
        }
        box[0] = box[0] < reg->left ? box[0] : reg->left;
        box[1] = box[1] < reg->top ? box[1] : reg->top;
        box[2] = box[2] > reg->right ? box[2] : reg->right;
        box[3] = box[3] > reg->bottom ? box[3] : reg->bottom;
        if (tooltip_shown(walk.window, rect)) mouse_tooltip_refresh(walk.window, rect);
    }
}

void entry_compute(const Walk& walk, MouseTableEntry* entry, LONG origin_x, LONG origin_y) {
    LONG box[4] = {static_cast<LONG>(walk.window->buffer.width), static_cast<LONG>(walk.window->buffer.height), 0, 0};
    walk_level(walk, entry->list, origin_x, origin_y, box);
    entry->left = box[0], entry->top = box[1], entry->right = box[2], entry->bottom = box[3];
}

// The first rectangle of a list that carries a registration (kind 4 skipped).
MOUSERECT* first_registered(MOUSERECT* list) {
    for (MOUSERECT* r = list; r->kind != MOUSERECT_END && r->kind != MOUSERECT_END_CHILDREN; ++r)
        if (r->kind != MOUSERECT_PLACEHOLDER) return r->registration ? r : nullptr;
    return nullptr;
}

int update(AWIND* window, MOUSERECT* list, const DWORD* parameter) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || !list) return -1;
    MouseTableEntry* entry = mouse_table_find(data, list);
    if (!entry) return -1;
    MOUSERECT* first = first_registered(list);
    const LONG ox = first ? first->registration->origin_x : 0, oy = first ? first->registration->origin_y : 0;
    const DWORD p = parameter ? *parameter : first ? first->registration->user_parameter : 0;
    mouse_tooltip_window_make(window);
    entry_compute(Walk{window, false, p}, entry, ox, oy);
    return 0;
}

// Frees the records of one level; returns the rectangle that ended it.
MOUSERECT* release_level(AWIND* window, MOUSERECT* rect) {
    for (;; ++rect) {
        if (rect->kind == MOUSERECT_END || rect->kind == MOUSERECT_END_CHILDREN) return rect;
        if (rect->kind == MOUSERECT_PLACEHOLDER) continue;
        if (tooltip_shown(window, rect)) mouse_tooltip_hide(window, rect);
        if (MOUSEREG* reg = rect->registration) {
            delete[] reg->tooltip_text;
            delete reg;
            rect->registration = nullptr;
        }
        if (rect->kind == MOUSERECT_PARENT) {
            MOUSERECT* end = release_level(window, rect + 1);
            if (end->kind == MOUSERECT_END) return end;
            rect = end;
        }
    }
}

// Whether the rectangle is one of the list's, nested levels included (a kind-0 entry ends them all).
bool list_holds(const MOUSERECT* list, const MOUSERECT* rect) {
    if (!rect) return false;
    for (const MOUSERECT* r = list; r->kind != MOUSERECT_END; ++r)
        if (r == rect) return true;
    return false;
}

DWORD g_unregistrations = 0;

}  // namespace

DWORD mouse_unregistrations() { return g_unregistrations; }
void mouse_unregistrations_count() { ++g_unregistrations; }

bool mouse_rect_registered(AWINDDATA* data, const MOUSERECT* rect) {
    if (!data || window_gone(data)) return false;
    for (DWORD i = 0; auto* entry = static_cast<MouseTableEntry*>(table_find_index(&data->mouse_table, i)); ++i)
        if (entry->list && list_holds(entry->list, rect)) return true;
    return false;
}

MouseTableEntry* mouse_table_find(AWINDDATA* data, MOUSERECT* list) {
    if (!data) return nullptr;
    return static_cast<MouseTableEntry*>(
        table_find_entry(&data->mouse_table, offsetof(MouseTableEntry, list), &list, sizeof list, FALSE));
}

void mouse_tooltip_window_make(AWIND* window) {
    AWINDDATA* data = data_of(window);
    if (!data || data->tooltip) return;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    data->tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, host_instance(),
                                    nullptr);
    if (!data->tooltip) return;
    char text[kTextMax + 1] = "";
    resource_string_get(0, text, sizeof text);
    TOOLINFOA tool{};
    tool.cbSize = kToolInfoSize;
    tool.hwnd = data->child;
    tool.uId = kToolId;
    tool.hinst = platform::language_module();
    tool.lpszText = text;
    SendMessageA(data->tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void mouse_tooltip_window_destroy(AWIND* window) {
    AWINDDATA* data = data_of(window);
    if (!data || !data->tooltip) return;
    DestroyWindow(data->tooltip);
    data->tooltip = nullptr;
    data->tooltip_rect = nullptr;
}

void mouse_tooltip_refresh(AWIND* window, MOUSERECT* rect) {
    AWINDDATA* data = data_of(window);
    if (!data || !data->tooltip) return;
    tool_set(window, rect);
    SendMessageA(data->tooltip, TTM_UPDATE, 0, 0);
}

void mouse_tooltip_hide(AWIND* window, MOUSERECT* rect) {
    AWINDDATA* data = data_of(window);
    MouseGlobals& g = mouse_globals();
    if (g.tooltip_window == window && g.tooltip_rect == rect) g.tooltip_rect = nullptr;
    if (!data || data->tooltip_rect != rect) return;
    data->tooltip_rect = nullptr;
    if (data->tooltip) {
        SendMessageA(data->tooltip, TTM_POP, 0, 0);
        tool_set(window, nullptr);
    }
}

void mouse_tooltip_context_update(AWIND* window, MOUSERECT* candidate) {
    MouseGlobals& g = mouse_globals();
    if (g.forced_hide) {
        candidate = nullptr;
        g.forced_hide = FALSE;
    }
    g.tooltip_window = window;
    g.tooltip_rect = candidate;
    if (main_setting(MainSetting::CursorAutoHide, 0) == 2) set_hide_countdown(-1);
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || data->tooltip_rect == candidate) return;
    data->tooltip_rect = candidate;
    if (!data->tooltip) return;
    SendMessageA(data->tooltip, TTM_POP, 0, 0);
    tool_set(window, candidate);
}

}  // namespace shell

using namespace shell;

APPFRAME_API int APPFRAME_CALL mouse_sense_register_param(AWIND* window, MOUSERECT* list, LONG origin_x,
                                                          LONG origin_y, DWORD user_parameter, BOOL kit) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || !list || mouse_table_find(data, list)) return -1;
    mouse_tooltip_window_make(window);
    auto* entry = static_cast<MouseTableEntry*>(table_create_entry(&data->mouse_table));
    if (!entry) return -1;
    entry->list = list;
    entry_compute(Walk{window, kit != FALSE, user_parameter}, entry, origin_x, origin_y);
    return 0;
}

APPFRAME_API int APPFRAME_CALL mouse_sense_register(AWIND* window, MOUSERECT* list, LONG origin_x, LONG origin_y) {
    return mouse_sense_register_param(window, list, origin_x, origin_y, 0, FALSE);
}

APPFRAME_API int APPFRAME_CALL mouse_sense_update(AWIND* window, MOUSERECT* list) {
    return update(window, list, nullptr);
}

APPFRAME_API int APPFRAME_CALL mouse_sense_update_param(AWIND* window, MOUSERECT* list, DWORD user_parameter) {
    return update(window, list, &user_parameter);
}

APPFRAME_API int APPFRAME_CALL mouse_sense_unregister(AWIND* window, MOUSERECT* list) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    MouseTableEntry* entry = mouse_table_find(data, list);
    if (!entry) return -1;
    mouse_globals().forced_hide = TRUE;
    mouse_unregistrations_count();
    // While the router walks the table the entry is only marked: with no list it is passed over.
    entry->list = nullptr;
    table_delete_entry(&data->mouse_table, entry);
    // Captures and held buttons of any of the list's rectangles end in every slot, touch slots too.
    for (int slot = 0; slot < kMouseSlots; ++slot) {
        if (list_holds(list, input_slot(slot).capture.rect)) mouse_capture_end(slot);
        if (list_holds(list, input_slot(slot).held.rect)) mouse_held_drop(slot);
    }
    release_level(window, list);
    if (data->mouse_table.count == 0) mouse_tooltip_window_destroy(window);
    return 0;
}

APPFRAME_API int APPFRAME_CALL mouse_sense_set_tooltip_text(AWIND* window, MOUSERECT* rect, const char* text) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || !rect || !rect->registration) return -1;
    MOUSEREG* reg = rect->registration;
    if (!text) {
        if (!reg->tooltip_text) return 0;
        delete[] reg->tooltip_text;
        reg->tooltip_text = nullptr;
    } else {
        if (reg->tooltip_text && std::strncmp(reg->tooltip_text, text, kTextMax) == 0) return 0;
        if (!reg->tooltip_text) {
            reg->tooltip_text = new (std::nothrow) char[kTextMax + 1];
            if (!reg->tooltip_text) return -1;
        }
        std::strncpy(reg->tooltip_text, text, kTextMax);
        reg->tooltip_text[kTextMax] = 0;
    }
    if (tooltip_shown(window, rect)) mouse_tooltip_refresh(window, rect);
    return 0;
}

APPFRAME_API int APPFRAME_CALL mouse_sense_get_displayed_tooltip(AWIND* window, MOUSERECT** rect,
                                                                 DWORD* user_parameter) {
    const MouseGlobals& g = mouse_globals();
    AWIND* w = window ? window : g.tooltip_window;
    AWINDDATA* data = w ? data_of(w) : nullptr;
    if (!data) return -1;
    MOUSERECT* shown = window ? static_cast<MOUSERECT*>(data->tooltip_rect) : g.tooltip_rect;
    if (rect) *rect = shown;
    if (user_parameter) *user_parameter = shown && shown->registration ? shown->registration->user_parameter : 0;
    return 0;
}

APPFRAME_API int APPFRAME_CALL mouse_sense_help_set(int value) {
    mouse_globals().help = value;
    return 0;
}
