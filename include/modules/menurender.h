// The menu-rendering module as the library calls it: the menu system that draws
// and runs the menu bar and the context menus of application windows. A module
// of its own (stand-in: standins/menurender/); the library imports it.
#pragma once

#include "modules/module_api.h"

typedef struct AWIND AWIND;

// Item kinds.
#define MENU_KIND_SEPARATOR 0
#define MENU_KIND_ITEM 1
#define MENU_KIND_CHECK 2
#define MENU_KIND_TOP_LEVEL 3

#ifdef __cplusplus
// A box the menu system hands out; the caller destroys it. Slot order is fixed.
struct IBoundingBox {
    virtual float GetHeight() = 0;
    virtual void Destroy() = 0;
};

// Slot order is fixed: no virtual destructor.
struct IMenuSystem {
    virtual void CloseOpenMenus() = 0;
    // Whether the menu bar has the focus (is active), and setting it.
    virtual BOOL MenuBarHasFocus() = 0;
    virtual void SetMenuBarFocus(BOOL focus) = 0;
    virtual BOOL SetupMenuBar() = 0;
    // caption: a language-library string id (0: none).
    virtual BOOL AddItem(WORD parent, WORD id, DWORD caption, DWORD kind) = 0;
    virtual BOOL InsertItem(WORD parent, int position, WORD id, DWORD caption, DWORD kind) = 0;
    // The item and its children; mode 1 (the only one the library uses) frees them.
    virtual BOOL RemoveItem(WORD id, int mode) = 0;
    virtual void RemoveItemFromMenu(WORD menu, WORD id) = 0;
    virtual BOOL ItemExists(WORD id) = 0;
    // Whether the item sits in a menu (a top-level menu sits in the bar).
    virtual BOOL ItemIsPlaced(WORD id) = 0;
    virtual WORD GetItemParent(WORD id) = 0;
    virtual int GetItemPosition(WORD id) = 0;
    virtual DWORD GetItemKind(WORD id) = 0;
    virtual BOOL IsItemChecked(WORD id) = 0;
    virtual BOOL IsItemEnabled(WORD id) = 0;
    virtual void SetItemEnabled(WORD id, BOOL enabled) = 0;
    virtual void SetItemChecked(WORD id, BOOL checked) = 0;
    virtual void SetItemKind(WORD id, DWORD kind) = 0;
    // Handed back with the item's command (WM_COMMAND's lParam).
    virtual void SetItemCallback(WORD id, void* callback) = 0;
    virtual void SetItemText(WORD id, const char* text) = 0;
    virtual void ReplaceItemText(WORD id, const char* text) = 0;
    virtual void DisableItemIfNoChildren(WORD id) = 0;
    // 0 when the menu has no item there.
    virtual WORD GetItemAt(WORD menu, int position) = 0;
    virtual BOOL MenuBarExists() = 0;
    virtual BOOL MenuBarVisible() = 0;
    virtual void ShowMenuBar(BOOL show) = 0;
    // index -2: none.
    virtual void SelectMenuBarItem(int index) = 0;
    virtual BOOL IsMenuOpen() = 0;
    // Null without a menu bar.
    virtual IBoundingBox* GetMenuBarBoundingBox() = 0;
    // An application window's context menu.
    virtual BOOL HasContextMenu(AWIND* window) = 0;
    virtual void CreateContextMenu(AWIND* window) = 0;
    virtual WORD GetContextMenuId(AWIND* window) = 0;
    virtual void OpenContextMenu(WORD id, int mode) = 0;
    virtual void PlaceContextMenu(WORD id, float y, float x) = 0;
    // Whether an open menu holds the mouse, so that nobody else reads it.
    virtual BOOL MenuOwnsMouse() = 0;
    // Before a context menu opens: no menu counts as open any more.
    virtual void ResetOpenState() = 0;
    // Where the next context menu opens, in client pixels of its owner's window.
    virtual void SetContextMenuPosition(int x, int y) = 0;
    // The keyboard focus went to an application window (a pinned one pressed, a float frame focused).
    virtual void FocusChanged(AWIND* window) = 0;
};
#else
typedef struct IMenuSystem IMenuSystem;
#endif

// The menu system, or null when it does not exist.
MODULE_FUNCTION IMenuSystem* MODULE_CALL GetMenuSystem(void);
MODULE_FUNCTION void MODULE_CALL DestroyMenuSystem(void);
// Mouse input on a window of the menu layer at (x, y) of the main client area;
// kind 3 hit test, 0 button down, 2 move. True when the menus took it.
MODULE_FUNCTION BOOL MODULE_CALL HandleMenuMouseInput(HWND window, int x, int y, int kind, AWIND* record);

// The context menu drawn by the user-interface middleware: the menu of the window
// last named by SetContextMenuWindow, opened for its owner at the position set.
MODULE_FUNCTION void MODULE_CALL SetContextMenuWindow(AWIND* window);
// Draws the menus of a window after the window itself was drawn in a frame.
MODULE_FUNCTION void MODULE_CALL DrawMenus(AWIND* window);
MODULE_FUNCTION void MODULE_CALL FocusFacadeMenu(int focus, AWIND* owner);
MODULE_FUNCTION void MODULE_CALL OpenFacadeContextMenu(AWIND* owner);
MODULE_FUNCTION void MODULE_CALL CloseFacadeContextMenu(void);
