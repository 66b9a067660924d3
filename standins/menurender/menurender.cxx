// Stand-in for the menu-rendering module: a menu system that keeps the menu
// bar's focus, its calls logged.
#include <atomic>

#include "standins/log/module_log.hxx"
#include "standins/menurender/control.h"

namespace {

constexpr const char* kModule = "menurender";

class MenuSystem final : public IMenuSystem {
public:
    void CloseOpenMenus() override { standin::log_call(kModule, "CloseOpenMenus()"); }
    BOOL MenuBarHasFocus() override { return focus.load() ? TRUE : FALSE; }
    void SetMenuBarFocus(BOOL on) override {
        focus.store(on != 0);
        standin::log_call(kModule, "SetMenuBarFocus(%d)", on ? 1 : 0);
    }

    std::atomic<bool> focus{false};
};

MenuSystem g_menu_system;
std::atomic<bool> g_exists{true};

}  // namespace

MODULE_FUNCTION IMenuSystem* MODULE_CALL GetMenuSystem(void) { return g_exists.load() ? &g_menu_system : nullptr; }

MODULE_FUNCTION void MODULE_CALL DestroyMenuSystem(void) {
    bool existed = g_exists.exchange(false);
    standin::log_call(kModule, existed ? "DestroyMenuSystem()" : "DestroyMenuSystem() without menu system");
}

MODULE_FUNCTION void MODULE_CALL standin_menurender_create(void) {
    g_menu_system.focus.store(false);
    g_exists.store(true);
}
