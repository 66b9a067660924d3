// Menus and the menu bar: the main menu, items of the other modules, dynamic
// command ids for items with callbacks, and the context menus of application
// windows, all drawn and run by the menu-rendering module's menu system.
#pragma once

#include "appframe/awind.h"
#include "appframe/base.h"

// Item flags of menu_append, menu_insert and the attribute functions.
#define MENU_FLAG_CHECKED 0x1u
#define MENU_FLAG_DISABLED 0x2u
#define MENU_FLAG_UNCHECKED 0x2000u

// The id of separators.
#define MENU_ID_SEPARATOR 1

// Dynamic ids run from 28672 to 32510.
#define MENU_DYNAMIC_ID_FIRST 0x7000u
#define MENU_DYNAMIC_ID_END 0x7EFFu

// Called with the item's id when the user chooses it.
typedef void(__stdcall* MENU_CALLBACK)(DWORD id);

APPFRAME_API DWORD APPFRAME_CALL menu_create(void);
APPFRAME_API DWORD APPFRAME_CALL menu_destroy(void);
APPFRAME_API void APPFRAME_CALL menu_clear(void);
// caption: a language-library string id.
APPFRAME_API DWORD APPFRAME_CALL menu_append(DWORD parent, DWORD id, DWORD caption, DWORD flags);
APPFRAME_API DWORD APPFRAME_CALL menu_insert(DWORD reference, DWORD id, DWORD caption, DWORD flags);
APPFRAME_API DWORD APPFRAME_CALL menu_delete(DWORD id);
APPFRAME_API DWORD APPFRAME_CALL menu_exists(DWORD id);
APPFRAME_API DWORD APPFRAME_CALL menu_attribute_get(DWORD id, DWORD* flags);
APPFRAME_API DWORD APPFRAME_CALL menu_attribute_set(DWORD id, DWORD flags);
APPFRAME_API DWORD APPFRAME_CALL menu_replace_text(DWORD id, const char* text);
APPFRAME_API void APPFRAME_CALL menu_disable_item_if_no_children(DWORD id);
APPFRAME_API DWORD APPFRAME_CALL menu_get_menu_bar_height(void);
APPFRAME_API DWORD APPFRAME_CALL menu_is_visible(void);
APPFRAME_API void APPFRAME_CALL MainMenu_Show(BOOL show);

APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Get_Dynamic_Id(void);
APPFRAME_API void APPFRAME_CALL Corvex_Menu_Return_Dynamic_Id(DWORD id);
// id 0 takes a dynamic id; the id, or 0.
APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Append(DWORD parent, DWORD id, const char* text, MENU_CALLBACK callback);
APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Insert(DWORD reference, DWORD id, const char* text,
                                                    MENU_CALLBACK callback);

// The window system's menu functions for the context menus of application
// windows; a menu handle is a menu id.
APPFRAME_API HMENU APPFRAME_CALL simCreateMenu(AWIND* window);
APPFRAME_API void APPFRAME_CALL simAppendMenu(AWIND* window, HMENU menu, UINT flags, UINT_PTR id, const char* text);
APPFRAME_API BOOL APPFRAME_CALL simDeleteMenu(AWIND* window, HMENU menu, UINT position, UINT flags);
APPFRAME_API BOOL APPFRAME_CALL simDestroyMenu(AWIND* window, HMENU menu);
APPFRAME_API void APPFRAME_CALL simCancelPopupMenu(AWIND* window);
APPFRAME_API void APPFRAME_CALL simCheckMenuItem(AWIND* window, HMENU menu, UINT id, UINT flags);
APPFRAME_API void APPFRAME_CALL simEnableMenuItem(AWIND* window, HMENU menu, UINT id, UINT enable);
APPFRAME_API BOOL APPFRAME_CALL simSetMenuItemInfo(AWIND* window, HMENU menu, UINT item, BOOL by_position,
                                                   const MENUITEMINFOA* info);
APPFRAME_API BOOL APPFRAME_CALL simSetMenuItemText(AWIND* window, HMENU menu, UINT item, BOOL by_position,
                                                   const char* text);
APPFRAME_API void APPFRAME_CALL simTrackPopupMenu(AWIND* window, HMENU menu, UINT flags, int x, int y, int reserved,
                                                  HWND owner, const RECT* rectangle);
APPFRAME_API DWORD APPFRAME_CALL simGetMenuBarHeight(AWIND* window);
