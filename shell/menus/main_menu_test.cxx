// Building the main menu, the AvailableMenus filter, showing the bar and its height.
#include "shell/menus/menus.hxx"
#include "shell/menus/test_support/menu_fixture.hxx"

namespace menu_test {
namespace {

TEST(MainMenuTable, HoldsAllRowsWithTopLevelMenusBeforeTheirRows) {
    int top_level = 0, separators = 0;
    for (int i = 0; i < shell::kMainMenuRows; ++i) {
        const shell::MainMenuRow& row = shell::kMainMenu[i];
        ASSERT_NE(0, row.id) << "row " << i << " left empty";
        if (row.parent == 0) {
            ++top_level;
            EXPECT_EQ(MENU_KIND_TOP_LEVEL, row.kind);
            EXPECT_EQ(row.id, row.caption);
        } else {
            // Parents come first.
            const shell::MainMenuRow* parent = shell::main_menu_row(row.parent);
            ASSERT_NE(nullptr, parent);
            EXPECT_LT(parent - shell::kMainMenu, i);
        }
        if (row.id == MENU_ID_SEPARATOR) {
            ++separators;
            EXPECT_EQ(0u, row.caption);
            EXPECT_EQ(MENU_KIND_SEPARATOR, row.kind);
        }
    }
    EXPECT_EQ(6, top_level);
    EXPECT_EQ(21, separators);
    EXPECT_EQ(0x1605, shell::kMainMenu[shell::kMainMenuRows - 1].id);
}

TEST_F(MenuTest, WithoutAFilterEveryRowIsBuiltInOrder) {
    ASSERT_EQ(0u, create_menus());
    EXPECT_EQ((std::vector<WORD>{0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006}), children(0));
    EXPECT_EQ((std::vector<WORD>{0x1100, 0x1102, 0x1103, 0x1104, 1, 0x1112, 0x110C, 0x110D, 1, 0x1108, 1, 0x110E,
                                 0x110A}),
              children(0x1001));
    EXPECT_EQ((std::vector<WORD>{0x1558, 1, 0x1559, 0x155A, 0x155B}), children(0x150A));
    EXPECT_EQ(10u, children(0x1402).size());
    EXPECT_EQ(0x1101u, item(0x1102).caption);
    EXPECT_EQ(0x110Eu, item(0x1510).caption);
    EXPECT_EQ(0x1567u, item(0x1607).caption);
    EXPECT_EQ(MENU_KIND_TOP_LEVEL, item(0x1006).kind);
    EXPECT_EQ(MENU_KIND_ITEM, item(0x1208).kind);
    EXPECT_EQ("SetupMenuBar() = 1", log().front());
    EXPECT_EQ(1 + 107 + 1, static_cast<int>(log().size()));  // set-up, the rows, showing the bar

    // As a window-system menu bar: six popups, separators where the table has them.
    HMENU bar = standin_menurender_build(0);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(6, GetMenuItemCount(bar));
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(13, GetMenuItemCount(file));
    EXPECT_EQ(0x1100u, GetMenuItemID(file, 0));
    EXPECT_TRUE(GetMenuState(file, 4, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU second = GetSubMenu(bar, 1);
    ASSERT_NE(nullptr, GetSubMenu(second, 1));  // 0x1208 and its seven rows
    EXPECT_EQ(7, GetMenuItemCount(GetSubMenu(second, 1)));
    DestroyMenu(bar);
}

struct FilterCase {
    const char* available;
    std::vector<WORD> bar;
    WORD menu;
    std::vector<WORD> rows;
};

TEST_F(MenuTest, AvailableMenusBuildsOnlyTheListedRowsWithTheirAncestors) {
    const FilterCase cases[] = {
        {"1001, 1100", {0x1001}, 0x1001, {0x1100}},
        {" 1 1 0 0 ", {0x1001}, 0x1001, {0x1100}},  // blanks removed; a row's ancestors come with it
        {"1621,1623", {0x1002}, 0x1208, {0x1621, 0x1623}},
        {"1006,1605,1606", {0x1006}, 0x1006, {0x1605, 0x1606}},  // in the list's order
        {"2000", {}, 0x1001, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.available);
        standin_menurender_create();
        ASSERT_EQ(0u, create_menus(c.available));
        EXPECT_EQ(c.bar, children(0));
        EXPECT_EQ(c.rows, children(c.menu));
    }
    // Ancestors are added the topmost first.
    standin_menurender_create();
    clear_log();
    create_menus("1622");
    EXPECT_EQ((std::vector<std::string>{"SetupMenuBar() = 1", "AddItem(0x0,0x1002,0x1002,3) = 1",
                                        "AddItem(0x1002,0x1208,0x1204,1) = 1", "AddItem(0x1208,0x1622,0x1562,1) = 1",
                                        "ShowMenuBar(1)"}),
              log());
}

TEST_F(MenuTest, FilterRangesAndTheIdsItAllows) {
    create_menus("1505");
    EXPECT_TRUE(shell::menu_filter_active());
    for (WORD id : {256, 511, 0x7000, 0x7EFE, 0x1505}) EXPECT_TRUE(shell::menu_id_available(id)) << id;
    for (WORD id : {255, 512, 0x7EFF, 0x1503}) EXPECT_FALSE(shell::menu_id_available(id)) << id;
    // Add-on items may be appended while the filter is on; other ids are refused.
    EXPECT_EQ(0u, menu_append(0x1005, 300, 0, 0));
    EXPECT_EQ(APPFRAME_FAIL, menu_append(0x1005, 0x1100, 0, 0));
    const DWORD id = Corvex_Menu_Append(0x1005, 0, "Add-on", nullptr);
    EXPECT_NE(0u, id);
    EXPECT_EQ((std::vector<WORD>{0x1505, 300, static_cast<WORD>(id)}), children(0x1005));
    // 0x100D itself is filtered; only its children are not.
    EXPECT_EQ(APPFRAME_FAIL, menu_append(0, 0x100D, 0x100D, 0));
    // An id the filter keeps out counts as deleted; a missing one without filter does not.
    EXPECT_EQ(0u, menu_delete(0x1100));
    EXPECT_EQ(0u, menu_delete(id));
    Corvex_Menu_Return_Dynamic_Id(id);

    standin_menurender_create();
    create_menus("1503,1208,0x2000");
    for (WORD id : {512, 769, 768, 1023, 0x2000}) EXPECT_TRUE(shell::menu_id_available(id)) << id;
    EXPECT_FALSE(shell::menu_id_available(256));
    EXPECT_EQ((std::vector<WORD>{0x1005, 0x1002}), children(0));

    standin_menurender_create();
    create_menus("");
    EXPECT_FALSE(shell::menu_filter_active());
    EXPECT_EQ(APPFRAME_FAIL, menu_delete(0x2000));
}

TEST_F(MenuTest, TheBarIsShownByTheModesMenuSettings) {
    const struct {
        int maximized;
        int hide_normal, hide_full, always_hide;
        const char* shown;
    } cases[] = {
        {0, 0, 1, 1, "ShowMenuBar(1)"}, {0, 1, 0, 0, "ShowMenuBar(0)"}, {2, 0, 1, 0, "ShowMenuBar(1)"},
        {1, 0, 0, 0, "ShowMenuBar(1)"}, {1, 0, 1, 0, "ShowMenuBar(0)"}, {1, 0, 0, 1, "ShowMenuBar(0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximized << c.hide_normal << c.hide_full << c.always_hide);
        standin_menurender_create();
        state.maximized = c.maximized;
        state.settings[0] = c.hide_normal;
        state.settings[1] = c.hide_full;
        state.settings[2] = c.always_hide;
        clear_log();
        ASSERT_EQ(0u, create_menus());
        EXPECT_EQ(c.shown, log().back());
        EXPECT_EQ(std::string(c.shown) == "ShowMenuBar(1)" ? 1u : 0u, menu_is_visible());
    }
}

TEST_F(MenuTest, CreateFailsWithoutMenuSystemOrBar) {
    standin_menurender_set(STANDIN_MENU_SETUP_FAILS, 1);
    EXPECT_EQ(APPFRAME_FAIL, create_menus());
    EXPECT_TRUE(children(0).empty());
    EXPECT_EQ(0u, menu_is_visible());
    EXPECT_EQ(0u, menu_get_menu_bar_height());
    MainMenu_Show(TRUE);  // no bar: nothing
    EXPECT_EQ((std::vector<std::string>{"SetupMenuBar() = 0"}), log());
    EXPECT_EQ(0u, menu_destroy());
    EXPECT_EQ(APPFRAME_FAIL, create_menus());
    EXPECT_EQ(0u, menu_is_visible());
    EXPECT_EQ(0u, menu_destroy());
    EXPECT_EQ((std::vector<std::string>{"SetupMenuBar() = 0", "DestroyMenuSystem()",
                                        "DestroyMenuSystem() without menu system"}),
              log());
}

TEST_F(MenuTest, ShowingTheBarKeepsItsFocusAndTheHeightIsWholePixels) {
    create_menus();
    for (BOOL focus : {FALSE, TRUE}) {
        GetMenuSystem()->SetMenuBarFocus(focus);
        clear_log();
        MainMenu_Show(FALSE);
        EXPECT_EQ((std::vector<std::string>{"SetMenuBarFocus(1)", "ShowMenuBar(0)",
                                            std::string("SetMenuBarFocus(") + (focus ? "1)" : "0)")}),
                  log());
        EXPECT_EQ(0u, menu_is_visible());
        EXPECT_FALSE(shell::menu_bar_visible());
        MainMenu_Show(TRUE);
        EXPECT_EQ(1u, menu_is_visible());
    }
    standin_menurender_set(STANDIN_MENU_BAR_HEIGHT, 23);  // the box is 23.75 high
    EXPECT_EQ(23u, menu_get_menu_bar_height());
    EXPECT_EQ(23u, simGetMenuBarHeight(nullptr));
    EXPECT_EQ(0, standin_menurender_boxes_alive());
}

}  // namespace
}  // namespace menu_test
