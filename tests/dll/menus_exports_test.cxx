// The menu exports as the host and the other modules see them.
#include "test_support/library.hxx"

TEST_F(LibraryExports, MenuExportsAreUndecorated) {
    expect_exports({"menu_create", "menu_destroy", "menu_clear", "menu_append", "menu_insert", "menu_delete",
                    "menu_exists", "menu_attribute_get", "menu_attribute_set", "menu_replace_text",
                    "menu_disable_item_if_no_children", "menu_get_menu_bar_height", "menu_is_visible",
                    "MainMenu_Show", "Corvex_Menu_Get_Dynamic_Id", "Corvex_Menu_Return_Dynamic_Id",
                    "Corvex_Menu_Append", "Corvex_Menu_Insert", "simCreateMenu", "simAppendMenu", "simDeleteMenu",
                    "simDestroyMenu", "simCancelPopupMenu", "simCheckMenuItem", "simEnableMenuItem",
                    "simSetMenuItemInfo", "simSetMenuItemText", "simTrackPopupMenu", "simGetMenuBarHeight"});
    EXPECT_EQ(nullptr, proc<FARPROC>("menu_append@16"));
    EXPECT_EQ(nullptr, proc<FARPROC>("simTrackPopupMenu@32"));
}

TEST_F(LibraryExports, DynamicMenuIdsThroughTheExportTable) {
    auto take = proc<DWORD(__stdcall*)()>("Corvex_Menu_Get_Dynamic_Id");
    auto give_back = proc<void(__stdcall*)(DWORD)>("Corvex_Menu_Return_Dynamic_Id");
    ASSERT_NE(nullptr, take);
    ASSERT_NE(nullptr, give_back);
    const DWORD id = take();
    EXPECT_GE(id, 0x7000u);
    give_back(id);
    EXPECT_EQ(id, take());
}
