// Stand-in for the menu-rendering module: a menu system that keeps the items of
// the menu bar and of the windows' context menus, their state and the bar's
// visibility and focus, and logs the calls that change them. Main thread only.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "appframe/awind.h"
#include "standins/log/module_log.hxx"
#include "standins/menurender/control.h"
#include "standins/support/library_exports.hxx"

namespace {

constexpr const char* kModule = "menurender";
constexpr WORD kSeparator = 1;
constexpr WORD kFirstContextMenu = 0x7F00;  // above the library's dynamic ids

struct Item {
    WORD parent = 0;
    bool placed = false;
    DWORD caption = 0;
    DWORD kind = 0;
    bool enabled = true;
    bool checked = false;
    bool has_text = false;
    std::string text;
    void* callback = nullptr;
};

class BoundingBox final : public IBoundingBox {
public:
    explicit BoundingBox(float height) : height_(height) { ++alive; }
    float GetHeight() override { return height_; }
    void Destroy() override {
        --alive;
        delete this;
    }
    static inline int alive = 0;

private:
    float height_;
};

class MenuSystem final : public IMenuSystem {
public:
    void CloseOpenMenus() override {
        open_ = false;
        standin::log_call(kModule, "CloseOpenMenus()");
    }
    BOOL MenuBarHasFocus() override { return focus_; }
    void SetMenuBarFocus(BOOL on) override {
        focus_ = on != 0;
        standin::log_call(kModule, "SetMenuBarFocus(%d)", on ? 1 : 0);
    }
    BOOL SetupMenuBar() override {
        if (!setup_fails_) bar_ = true;
        standin::log_call(kModule, "SetupMenuBar() = %d", bar_ ? 1 : 0);
        return bar_;
    }
    BOOL AddItem(WORD parent, WORD id, DWORD caption, DWORD kind) override {
        BOOL added = can_add(parent, id) && place(parent, menu(parent).size(), id, caption, kind);
        standin::log_call(kModule, "AddItem(0x%X,0x%X,0x%X,%u) = %d", parent, id, caption, kind, added);
        return added;
    }
    BOOL InsertItem(WORD parent, int position, WORD id, DWORD caption, DWORD kind) override {
        BOOL added = can_add(parent, id) && position >= 0 && static_cast<size_t>(position) <= menu(parent).size() &&
                     place(parent, static_cast<size_t>(position), id, caption, kind);
        standin::log_call(kModule, "InsertItem(0x%X,%d,0x%X,0x%X,%u) = %d", parent, position, id, caption, kind,
                          added);
        return added;
    }
    BOOL RemoveItem(WORD id, int mode) override {
        BOOL removed = items_.count(id) != 0;
        if (removed) {
            detach(id);
            erase_tree(id);
        }
        standin::log_call(kModule, "RemoveItem(0x%X,%d) = %d", id, mode, removed);
        return removed;
    }
    void RemoveItemFromMenu(WORD menu_id, WORD id) override {
        std::vector<WORD>& ids = menu(menu_id);
        auto at = std::find(ids.begin(), ids.end(), id);
        if (at != ids.end()) {
            ids.erase(at);
            if (Item* item = find(id)) item->placed = false;
        }
        standin::log_call(kModule, "RemoveItemFromMenu(0x%X,0x%X)", menu_id, id);
    }
    BOOL ItemExists(WORD id) override { return find(id) != nullptr; }
    BOOL ItemIsPlaced(WORD id) override { return find(id) && find(id)->placed; }
    WORD GetItemParent(WORD id) override { return find(id) ? find(id)->parent : 0; }
    int GetItemPosition(WORD id) override {
        Item* item = find(id);
        if (!item || !item->placed) return -1;
        std::vector<WORD>& ids = menu(item->parent);
        return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    DWORD GetItemKind(WORD id) override { return find(id) ? find(id)->kind : 0; }
    BOOL IsItemChecked(WORD id) override { return find(id) && find(id)->checked; }
    BOOL IsItemEnabled(WORD id) override { return find(id) && find(id)->enabled; }
    void SetItemEnabled(WORD id, BOOL enabled) override {
        if (Item* item = find(id)) item->enabled = enabled != 0;
        standin::log_call(kModule, "SetItemEnabled(0x%X,%d)", id, enabled ? 1 : 0);
    }
    void SetItemChecked(WORD id, BOOL checked) override {
        if (Item* item = find(id)) item->checked = checked != 0;
        standin::log_call(kModule, "SetItemChecked(0x%X,%d)", id, checked ? 1 : 0);
    }
    void SetItemKind(WORD id, DWORD kind) override {
        if (Item* item = find(id)) item->kind = kind;
        standin::log_call(kModule, "SetItemKind(0x%X,%u)", id, kind);
    }
    void SetItemCallback(WORD id, void* callback) override {
        if (Item* item = find(id)) item->callback = callback;
        standin::log_call(kModule, "SetItemCallback(0x%X,%s)", id, standin::pointer_arg(callback).c_str());
    }
    void SetItemText(WORD id, const char* text) override { set_text("SetItemText", id, text); }
    void ReplaceItemText(WORD id, const char* text) override { set_text("ReplaceItemText", id, text); }
    void DisableItemIfNoChildren(WORD id) override {
        Item* item = find(id);
        if (item && menu(id).empty()) item->enabled = false;
        standin::log_call(kModule, "DisableItemIfNoChildren(0x%X)", id);
    }
    WORD GetItemAt(WORD menu_id, int position) override {
        std::vector<WORD>& ids = menu(menu_id);
        return position >= 0 && static_cast<size_t>(position) < ids.size() ? ids[static_cast<size_t>(position)] : 0;
    }
    BOOL MenuBarExists() override { return bar_; }
    BOOL MenuBarVisible() override { return bar_ && visible_; }
    void ShowMenuBar(BOOL show) override {
        visible_ = show != 0;
        standin::log_call(kModule, "ShowMenuBar(%d)", show ? 1 : 0);
    }
    void SelectMenuBarItem(int index) override { standin::log_call(kModule, "SelectMenuBarItem(%d)", index); }
    BOOL IsMenuOpen() override { return open_; }
    IBoundingBox* GetMenuBarBoundingBox() override {
        return bar_ ? new BoundingBox(static_cast<float>(bar_height_) + 0.75f) : nullptr;
    }
    BOOL HasContextMenu(AWIND* window) override { return context_.count(window) != 0; }
    void CreateContextMenu(AWIND* window) override {
        if (!context_.count(window)) {
            WORD id = next_context_++;
            context_[window] = id;
            items_[id].kind = MENU_KIND_TOP_LEVEL;  // a menu of its own, placed nowhere
        }
        standin::log_call(kModule, "CreateContextMenu(0x%X)", context_[window]);
    }
    WORD GetContextMenuId(AWIND* window) override { return context_.count(window) ? context_[window] : 0; }
    void OpenContextMenu(WORD id, int mode) override;
    void PlaceContextMenu(WORD id, float y, float x) override;
    BOOL MenuOwnsMouse() override { return owns_mouse_; }
    void ResetOpenState() override {
        open_ = false;
        standin::log_call(kModule, "ResetOpenState()");
    }
    void SetContextMenuPosition(int x, int y) override {
        position_ = POINT{x, y};
        standin::log_call(kModule, "SetContextMenuPosition(%d,%d)", x, y);
    }
    void FocusChanged(AWIND* window) override {
        standin::log_call(kModule, "FocusChanged(%s)", standin::pointer_arg(window).c_str());
    }
    void facade_open(AWIND* owner);

    Item* find(WORD id) {
        auto at = items_.find(id);
        return at == items_.end() ? nullptr : &at->second;
    }
    std::vector<WORD>& menu(WORD id) { return children_[id]; }
    void reset() { *this = MenuSystem(); }
    HMENU build(WORD id, bool bar);

    bool setup_fails_ = false;
    int bar_height_ = 20;
    bool open_ = false;
    bool owns_mouse_ = false;
    bool takes_mouse_ = false;
    STANDIN_MENU_TRACK track_ = nullptr;
    AWIND* context_window_ = nullptr;
    POINT position_{};

private:
    bool can_add(WORD parent, WORD id) {
        return (parent == 0 || find(parent)) && id != 0 && (id == kSeparator || !find(id));
    }
    bool place(WORD parent, size_t position, WORD id, DWORD caption, DWORD kind) {
        std::vector<WORD>& ids = menu(parent);
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), id);
        if (id == kSeparator) return true;  // separators have no state
        Item& item = items_[id];
        item.parent = parent;
        item.placed = true;
        item.caption = caption;
        item.kind = kind;
        return true;
    }
    void detach(WORD id) {
        Item* item = find(id);
        if (!item || !item->placed) return;
        std::vector<WORD>& ids = menu(item->parent);
        ids.erase(std::find(ids.begin(), ids.end(), id));
    }
    void erase_tree(WORD id) {
        for (WORD child : std::vector<WORD>(menu(id)))
            if (child != kSeparator) erase_tree(child);
        children_.erase(id);
        items_.erase(id);
    }
    void set_text(const char* call, WORD id, const char* text) {
        if (Item* item = find(id)) {
            item->has_text = text != nullptr;
            item->text = text ? text : "";
        }
        standin::log_call(kModule, "%s(0x%X,%s)", call, id, standin::text_arg(text));
    }

    bool bar_ = false;
    bool visible_ = false;
    bool focus_ = false;
    std::map<WORD, Item> items_;
    std::map<WORD, std::vector<WORD>> children_;
    std::map<AWIND*, WORD> context_;
    WORD next_context_ = kFirstContextMenu;
};

MenuSystem g_menu_system;
bool g_exists = true;

std::string caption_text(DWORD caption) {
    using Get = DWORD(__stdcall*)(DWORD, char*, DWORD);
    char text[260] = "";
    auto get = standin::library_function<Get>("resource_string_get", 12);
    if (caption && get) get(caption, text, sizeof text);
    return text;
}

HMENU MenuSystem::build(WORD id, bool bar) {
    HMENU result = bar ? CreateMenu() : CreatePopupMenu();
    for (WORD child : menu(id)) {
        Item* item = find(child);
        if (!item) {
            AppendMenuA(result, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::string text = item->has_text ? item->text : caption_text(item->caption);
        UINT flags = MF_STRING | (item->enabled ? 0 : MF_GRAYED) | (item->checked ? MF_CHECKED : 0);
        if (menu(child).empty())
            AppendMenuA(result, flags, child, text.c_str());
        else
            AppendMenuA(result, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(build(child, false)), text.c_str());
    }
    return result;
}

void MenuSystem::OpenContextMenu(WORD id, int mode) {
    open_ = true;
    standin::log_call(kModule, "OpenContextMenu(0x%X,%d)", id, mode);
}

// An open menu is shown where it is placed, and tracked there when a test tracks it.
void MenuSystem::PlaceContextMenu(WORD id, float y, float x) {
    standin::log_call(kModule, "PlaceContextMenu(0x%X,%.1f,%.1f)", id, y, x);
    if (!open_ || !track_) return;
    HMENU popup = build(id, false);
    HWND owner = nullptr;
    UINT chosen = track_(popup, x, y, &owner);
    DestroyMenu(popup);
    open_ = false;
    if (chosen && owner) standin_menurender_choose(owner, static_cast<WORD>(chosen));
}

// The menu of the window named last (else the owner's) opens at the position set, tracked when a test tracks it.
void MenuSystem::facade_open(AWIND* owner) {
    AWIND* window = context_window_ ? context_window_ : owner;
    const WORD id = GetContextMenuId(window);
    open_ = id != 0;
    if (!open_ || !track_) return;
    HMENU popup = build(id, false);
    HWND chosen_owner = nullptr;
    UINT chosen = track_(popup, static_cast<float>(position_.x), static_cast<float>(position_.y), &chosen_owner);
    DestroyMenu(popup);
    open_ = false;
    if (chosen && chosen_owner) standin_menurender_choose(chosen_owner, static_cast<WORD>(chosen));
}

}  // namespace

MODULE_FUNCTION void MODULE_CALL SetContextMenuWindow(AWIND* window) {
    g_menu_system.context_window_ = window;
    standin::log_call(kModule, "SetContextMenuWindow(%s)", standin::pointer_arg(window).c_str());
}

MODULE_FUNCTION void MODULE_CALL DrawMenus(AWIND* window) {
    standin::log_call(kModule, "DrawMenus(%s)", window && window->title ? window->title : "");
}

MODULE_FUNCTION void MODULE_CALL FocusFacadeMenu(int focus, AWIND* owner) {
    standin::log_call(kModule, "FocusFacadeMenu(%d,%s)", focus, standin::pointer_arg(owner).c_str());
}

MODULE_FUNCTION void MODULE_CALL OpenFacadeContextMenu(AWIND* owner) {
    standin::log_call(kModule, "OpenFacadeContextMenu(%s)", standin::pointer_arg(owner).c_str());
    if (g_exists) g_menu_system.facade_open(owner);
}

MODULE_FUNCTION void MODULE_CALL CloseFacadeContextMenu(void) {
    g_menu_system.open_ = false;
    standin::log_call(kModule, "CloseFacadeContextMenu()");
}

MODULE_FUNCTION IMenuSystem* MODULE_CALL GetMenuSystem(void) { return g_exists ? &g_menu_system : nullptr; }

MODULE_FUNCTION BOOL MODULE_CALL HandleMenuMouseInput(HWND window, int x, int y, int kind, AWIND* record) {
    const bool taken = g_exists && g_menu_system.takes_mouse_;
    standin::log_call(kModule, "HandleMenuMouseInput(%p, %d, %d, %d, %p) = %d", static_cast<void*>(window), x, y, kind,
                      static_cast<void*>(record), taken ? 1 : 0);
    return taken ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL DestroyMenuSystem(void) {
    bool existed = g_exists;
    g_exists = false;
    standin::log_call(kModule, existed ? "DestroyMenuSystem()" : "DestroyMenuSystem() without menu system");
}

MODULE_FUNCTION void MODULE_CALL standin_menurender_create(void) {
    g_menu_system.reset();
    g_exists = true;
}

MODULE_FUNCTION void MODULE_CALL standin_menurender_set(int property, int value) {
    switch (property) {
    case STANDIN_MENU_SETUP_FAILS: g_menu_system.setup_fails_ = value != 0; break;
    case STANDIN_MENU_BAR_HEIGHT: g_menu_system.bar_height_ = value; break;
    case STANDIN_MENU_OPEN: g_menu_system.open_ = value != 0; break;
    case STANDIN_MENU_OWNS_MOUSE: g_menu_system.owns_mouse_ = value != 0; break;
    case STANDIN_MENU_TAKES_MOUSE: g_menu_system.takes_mouse_ = value != 0; break;
    default: break;
    }
}

MODULE_FUNCTION BOOL MODULE_CALL standin_menurender_item(WORD id, STANDIN_MENU_ITEM* out) {
    Item* item = g_menu_system.find(id);
    if (!item || !out) return FALSE;
    *out = STANDIN_MENU_ITEM{};
    out->parent = item->parent;
    out->position = g_menu_system.GetItemPosition(id);
    out->caption = item->caption;
    out->kind = item->kind;
    out->enabled = item->enabled;
    out->checked = item->checked;
    out->has_text = item->has_text;
    lstrcpynA(out->text, item->text.c_str(), sizeof out->text);
    out->callback = item->callback;
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL standin_menurender_children(WORD menu, WORD* ids, int max) {
    const std::vector<WORD>& children = g_menu_system.menu(menu);
    for (int i = 0; ids && i < max && static_cast<size_t>(i) < children.size(); ++i) ids[i] = children[i];
    return static_cast<int>(children.size());
}

MODULE_FUNCTION int MODULE_CALL standin_menurender_boxes_alive(void) { return BoundingBox::alive; }

MODULE_FUNCTION HMENU MODULE_CALL standin_menurender_build(WORD menu) { return g_menu_system.build(menu, menu == 0); }

MODULE_FUNCTION void MODULE_CALL standin_menurender_set_track(STANDIN_MENU_TRACK track) { g_menu_system.track_ = track; }

MODULE_FUNCTION BOOL MODULE_CALL standin_menurender_choose(HWND owner, WORD id) {
    Item* item = g_menu_system.find(id);
    if (!item || !item->enabled) return FALSE;
    return PostMessageA(owner, WM_COMMAND, id, reinterpret_cast<LPARAM>(item->callback));
}
