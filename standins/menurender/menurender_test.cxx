#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/log/control.h"
#include "standins/menurender/control.h"
#include "standins/support/control.hxx"

namespace {

TEST(MenuSystem, ExistsUntilDestroyedAndKeepsTheMenuBarsFocus) {
    standin_log_reset();
    IMenuSystem* menus = GetMenuSystem();
    ASSERT_NE(nullptr, menus);
    EXPECT_FALSE(menus->MenuBarHasFocus());
    menus->SetMenuBarFocus(TRUE);
    EXPECT_TRUE(menus->MenuBarHasFocus());
    menus->CloseOpenMenus();
    menus->SetMenuBarFocus(FALSE);
    EXPECT_FALSE(menus->MenuBarHasFocus());
    menus->SetMenuBarFocus(TRUE);
    DestroyMenuSystem();
    EXPECT_EQ(nullptr, GetMenuSystem());
    DestroyMenuSystem();
    EXPECT_EQ((std::vector<std::string>{"SetMenuBarFocus(1)", "CloseOpenMenus()", "SetMenuBarFocus(0)",
                                        "SetMenuBarFocus(1)", "DestroyMenuSystem()",
                                        "DestroyMenuSystem() without menu system"}),
              standin::read_texts(standin_log_count, standin_log_get));
    // A fresh system has no focus.
    standin_menurender_create();
    ASSERT_EQ(menus, GetMenuSystem());
    EXPECT_FALSE(menus->MenuBarHasFocus());
}

}  // namespace
