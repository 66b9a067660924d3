// Menu tests: a fresh menu system of the stand-in, a settings file of their
// own for AvailableMenus, the application state the menus read (full screen or
// not, the [MAIN] menu settings) and the stand-ins' shared log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "appframe/menus.h"
#include "standins/menurender/control.h"

namespace menu_test {

struct MenuState {
    int maximized = 0;                 // 0 window, 1 full screen
    int settings[3] = {0, 1, 0};       // HideMenuNormal, HideMenuFullscreen, AlwaysHideMenuFullscreen
};

class MenuTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes [USERINTERFACE] AvailableMenus (null: none) and runs menu_create.
    DWORD create_menus(const char* available = nullptr);
    static std::vector<WORD> children(WORD menu);
    static STANDIN_MENU_ITEM item(WORD id);
    // The shared log's entries of one module since the last clear.
    static std::vector<std::string> log(const char* module = "menurender");
    static void clear_log();

    static inline MenuState state;
    std::string dir_;
};

}  // namespace menu_test
