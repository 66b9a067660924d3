// Items of the other modules, their attributes, dynamic ids and the items with callbacks.
#include <algorithm>

#include "shell/application/application_seams.hxx"
#include "shell/menus/menus.hxx"
#include "shell/menus/test_support/menu_fixture.hxx"

namespace menu_test {
namespace {

void __stdcall chosen(DWORD) {}

TEST_F(MenuTest, AppendedItemsTakeTheirKindAndStateFromTheFlags) {
    create_menus();
    ASSERT_EQ(0u, menu_append(0, 0x1010, 0x1008, 0));
    EXPECT_EQ(MENU_KIND_TOP_LEVEL, item(0x1010).kind);
    const struct {
        WORD id;
        DWORD flags;
        DWORD kind;
        BOOL checked, enabled;
        DWORD reported;
    } cases[] = {
        {0x2001, 0, MENU_KIND_ITEM, FALSE, TRUE, 0},
        {0x2002, MENU_FLAG_CHECKED, MENU_KIND_CHECK, TRUE, TRUE, MENU_FLAG_CHECKED},
        {0x2003, MENU_FLAG_UNCHECKED, MENU_KIND_CHECK, FALSE, TRUE, MENU_FLAG_UNCHECKED},
        {0x2004, MENU_FLAG_DISABLED | MENU_FLAG_CHECKED, MENU_KIND_CHECK, TRUE, FALSE, 3},
        {0x2005, MENU_FLAG_DISABLED, MENU_KIND_ITEM, FALSE, FALSE, MENU_FLAG_DISABLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(0u, menu_append(0x1010, c.id, c.id, c.flags));
        STANDIN_MENU_ITEM added = item(c.id);
        EXPECT_EQ(0x1010, added.parent);
        EXPECT_EQ(c.kind, added.kind);
        EXPECT_EQ(c.checked, added.checked);
        EXPECT_EQ(c.enabled, added.enabled);
        DWORD flags = 0xFFFF;
        EXPECT_EQ(0u, menu_attribute_get(c.id, &flags));
        EXPECT_EQ(c.reported, flags);
        EXPECT_EQ(1u, menu_exists(c.id));
    }
    // A separator's state is not touched.
    clear_log();
    EXPECT_EQ(0u, menu_append(0x1010, MENU_ID_SEPARATOR, 0, MENU_FLAG_DISABLED));
    EXPECT_EQ((std::vector<std::string>{"AddItem(0x1010,0x1,0x0,1) = 1"}), log());
    // What the menu system refuses is not reported as done.
    EXPECT_EQ(APPFRAME_FAIL, menu_append(0x1010, 0x2001, 0, 0));
    EXPECT_EQ(APPFRAME_FAIL, menu_append(0x4444, 0x2006, 0, 0));
    EXPECT_EQ(0u, menu_exists(0x2006));
}

TEST_F(MenuTest, AttributesTextAndChildlessItems) {
    create_menus();
    menu_append(0, 0x1010, 0x1008, 0);
    menu_append(0x1010, 0x2001, 0, 0);
    DWORD flags = 0;
    ASSERT_EQ(0u, menu_attribute_set(0x2001, MENU_FLAG_DISABLED));
    menu_attribute_get(0x2001, &flags);
    EXPECT_EQ(MENU_FLAG_DISABLED, flags);
    // A check bit makes a check item; neither bit turns it back into a plain one.
    ASSERT_EQ(0u, menu_attribute_set(0x2001, MENU_FLAG_CHECKED));
    menu_attribute_get(0x2001, &flags);
    EXPECT_EQ(MENU_FLAG_CHECKED, flags);
    menu_attribute_set(0x2001, MENU_FLAG_UNCHECKED);
    menu_attribute_get(0x2001, &flags);
    EXPECT_EQ(MENU_FLAG_UNCHECKED, flags);
    menu_attribute_set(0x2001, 0);
    menu_attribute_get(0x2001, &flags);
    EXPECT_EQ(MENU_FLAG_UNCHECKED, flags);
    EXPECT_EQ(MENU_KIND_CHECK, item(0x2001).kind);

    EXPECT_EQ(0u, menu_replace_text(0x2001, "Renamed"));
    EXPECT_STREQ("Renamed", item(0x2001).text);
    for (DWORD result : {menu_attribute_set(0x7777, 0), menu_attribute_get(0x7777, &flags),
                         menu_replace_text(0x7777, "x"), menu_delete(0x7777)})
        EXPECT_EQ(APPFRAME_FAIL, result);

    menu_append(0x1010, 0x2002, 0, 0);
    menu_disable_item_if_no_children(0x1010);
    EXPECT_TRUE(item(0x1010).enabled);
    menu_disable_item_if_no_children(0x2002);
    EXPECT_FALSE(item(0x2002).enabled);
    // Deleting a menu deletes its items.
    EXPECT_EQ(0u, menu_delete(0x1010));
    EXPECT_EQ(0u, menu_exists(0x2001));
    clear_log();
    menu_clear();
    EXPECT_EQ((std::vector<std::string>{"CloseOpenMenus()"}), log());
}

TEST_F(MenuTest, InsertGoesBeforeTheReferenceOrUnderTheTablesParent) {
    create_menus();
    ASSERT_EQ(0u, menu_insert(0x1103, 0x2001, 0x2001, MENU_FLAG_UNCHECKED | MENU_FLAG_DISABLED));
    std::vector<WORD> file = children(0x1001);
    EXPECT_EQ((std::vector<WORD>{0x1100, 0x1102, 0x2001, 0x1103}), std::vector<WORD>(file.begin(), file.begin() + 4));
    EXPECT_EQ(MENU_KIND_CHECK, item(0x2001).kind);
    EXPECT_FALSE(item(0x2001).enabled);
    EXPECT_EQ(APPFRAME_FAIL, menu_insert(0x1103, 0x2001, 0, 0));  // refused by the menu system
    EXPECT_EQ(APPFRAME_FAIL, menu_insert(0x7777, 0x2002, 0, 0));  // the reference is nowhere, no filter

    // With the filter, an available id whose reference is nowhere goes under its table parent.
    standin_menurender_create();
    create_menus("1001,1103,1402,1425");
    ASSERT_EQ(0u, menu_delete(0x1425));
    EXPECT_TRUE(children(0x1402).empty());
    ASSERT_EQ(0u, menu_insert(0x7777, 0x1425, 0x1425, 0));
    EXPECT_EQ((std::vector<WORD>{0x1425}), children(0x1402));
    EXPECT_EQ(APPFRAME_FAIL, menu_insert(0x1103, 0x1100, 0, 0));  // not available
    EXPECT_EQ(APPFRAME_FAIL, menu_insert(0x7777, 0x1100, 0, 0));
}

TEST_F(MenuTest, ThatWithoutMenuSystemEveryFunctionGivesItsFailure) {
    DestroyMenuSystem();
    DWORD flags = 0;
    EXPECT_EQ(APPFRAME_FAIL, menu_create());
    EXPECT_EQ(APPFRAME_FAIL, menu_append(0x1001, 0x2001, 0, 0));
    EXPECT_EQ(APPFRAME_FAIL, menu_insert(0x1001, 0x2001, 0, 0));
    EXPECT_EQ(APPFRAME_FAIL, menu_delete(0x1001));
    EXPECT_EQ(APPFRAME_FAIL, menu_attribute_get(0x1001, &flags));
    EXPECT_EQ(APPFRAME_FAIL, menu_attribute_set(0x1001, 0));
    EXPECT_EQ(APPFRAME_FAIL, menu_replace_text(0x1001, "x"));
    EXPECT_EQ(0u, menu_exists(0x1001));
    EXPECT_EQ(0u, menu_is_visible());
    EXPECT_EQ(0u, menu_get_menu_bar_height());
    EXPECT_EQ(0u, Corvex_Menu_Append(0x1001, 0, "x", chosen));
    EXPECT_EQ(0u, Corvex_Menu_Insert(0x1001, 0, "x", chosen));
    EXPECT_EQ(nullptr, simCreateMenu(nullptr));
    EXPECT_FALSE(simDeleteMenu(nullptr, nullptr, 0, 0));
    EXPECT_FALSE(simSetMenuItemText(nullptr, nullptr, 0, FALSE, "x"));
    MENUITEMINFOA info{};
    EXPECT_FALSE(simSetMenuItemInfo(nullptr, nullptr, 0, FALSE, &info));
    EXPECT_EQ(0u, simGetMenuBarHeight(nullptr));
    menu_clear();
    MainMenu_Show(TRUE);
    simAppendMenu(nullptr, nullptr, 0, 0x2001, "x");
    simTrackPopupMenu(nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"DestroyMenuSystem()"}), log());
}

TEST_F(MenuTest, DynamicIdsAreReusedLastInFirstOut) {
    const DWORD a = Corvex_Menu_Get_Dynamic_Id();
    const DWORD b = Corvex_Menu_Get_Dynamic_Id();
    ASSERT_GE(a, MENU_DYNAMIC_ID_FIRST);
    EXPECT_EQ(a + 1, b);
    // Ids outside the range or never handed out are ignored.
    for (DWORD id : std::initializer_list<DWORD>{MENU_DYNAMIC_ID_FIRST - 1, b + 5, MENU_DYNAMIC_ID_END, 0u}) Corvex_Menu_Return_Dynamic_Id(id);
    EXPECT_EQ(b + 1, Corvex_Menu_Get_Dynamic_Id());
    Corvex_Menu_Return_Dynamic_Id(a);
    Corvex_Menu_Return_Dynamic_Id(b);
    EXPECT_EQ(b, Corvex_Menu_Get_Dynamic_Id());
    EXPECT_EQ(a, Corvex_Menu_Get_Dynamic_Id());
    Corvex_Menu_Return_Dynamic_Id(b + 1);
    Corvex_Menu_Return_Dynamic_Id(b);
    Corvex_Menu_Return_Dynamic_Id(a);
}

TEST_F(MenuTest, DynamicIdsRunOutAtTheEndOfTheirRange) {
    create_menus();
    std::vector<DWORD> taken;
    for (DWORD id; (id = Corvex_Menu_Get_Dynamic_Id()) != 0;) taken.push_back(id);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(MENU_DYNAMIC_ID_END - 1, *std::max_element(taken.begin(), taken.end()));
    EXPECT_EQ(0u, Corvex_Menu_Append(0x1001, 0, "x", chosen));
    EXPECT_EQ(0u, Corvex_Menu_Insert(0x1100, 0, "x", chosen));
    EXPECT_EQ(0x2001u, Corvex_Menu_Append(0x1001, 0x2001, "own id", chosen));
    // Every id ever handed out came back once.
    Corvex_Menu_Return_Dynamic_Id(taken.back());
    EXPECT_EQ(taken.back(), Corvex_Menu_Get_Dynamic_Id());
    for (DWORD id : taken) Corvex_Menu_Return_Dynamic_Id(id);
}

TEST_F(MenuTest, ItemsWithCallbacks) {
    create_menus();
    const DWORD next = Corvex_Menu_Get_Dynamic_Id();
    Corvex_Menu_Return_Dynamic_Id(next);
    // No text: nothing, and no id taken.
    EXPECT_EQ(0u, Corvex_Menu_Append(0x1001, 0, nullptr, chosen));
    const DWORD appended = Corvex_Menu_Append(0x1001, 0, "Add-on item", chosen);
    ASSERT_EQ(next, appended);
    STANDIN_MENU_ITEM added = item(static_cast<WORD>(appended));
    EXPECT_EQ(MENU_KIND_ITEM, added.kind);
    EXPECT_STREQ("Add-on item", added.text);
    EXPECT_EQ(reinterpret_cast<void*>(chosen), added.callback);
    EXPECT_EQ(appended, children(0x1001).back());
    // A refused item gives its dynamic id back.
    const DWORD again = Corvex_Menu_Get_Dynamic_Id();
    Corvex_Menu_Return_Dynamic_Id(again);
    EXPECT_EQ(0u, Corvex_Menu_Append(0x4444, 0, "no parent", chosen));
    EXPECT_EQ(again, Corvex_Menu_Get_Dynamic_Id());
    Corvex_Menu_Return_Dynamic_Id(again);

    // Insertion goes after the reference; without text under a dynamic id of its own.
    const DWORD inserted = Corvex_Menu_Insert(0x1100, 0x2001, nullptr, chosen);
    ASSERT_EQ(again, inserted);
    EXPECT_EQ(inserted, children(0x1001)[1]);
    EXPECT_FALSE(item(static_cast<WORD>(inserted)).has_text);
    EXPECT_EQ(0u, menu_exists(0x2001));
    EXPECT_EQ(0x2002u, Corvex_Menu_Insert(0x1102, 0x2002, "named", nullptr));
    EXPECT_EQ(0x2002, children(0x1001)[3]);
    // A reference that is nowhere gives the id back.
    const DWORD spare = Corvex_Menu_Get_Dynamic_Id();
    Corvex_Menu_Return_Dynamic_Id(spare);
    EXPECT_EQ(0u, Corvex_Menu_Insert(0x7777, 0, "x", chosen));
    EXPECT_EQ(spare, Corvex_Menu_Get_Dynamic_Id());
    for (DWORD id : {spare, inserted, appended}) Corvex_Menu_Return_Dynamic_Id(id);
}

TEST_F(MenuTest, TheApplicationsMenuSeamsReachTheMenus) {
    create_menus();
    shell::ApplicationSeams& seams = shell::application_seams();
    ASSERT_NE(nullptr, seams.menu_attribute_set);
    seams.menu_attribute_set(0x1002, MENU_FLAG_DISABLED);
    EXPECT_FALSE(item(0x1002).enabled);
    seams.menu_attribute_set(0x1002, 0);
    EXPECT_TRUE(item(0x1002).enabled);
    ASSERT_NE(nullptr, seams.menu_destroy);
    seams.menu_destroy();
    EXPECT_EQ(nullptr, GetMenuSystem());
}

}  // namespace
}  // namespace menu_test
