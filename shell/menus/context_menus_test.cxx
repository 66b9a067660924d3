// Context menus of application windows through the window system's menu functions.
#include "shell/menus/test_support/menu_fixture.hxx"

namespace menu_test {
namespace {

struct Tracked {
    int count = 0;
    std::vector<std::string> texts;
    std::vector<UINT> states;
    float x = 0, y = 0;
    UINT answer = 0;
    HWND owner = nullptr;
};
Tracked g_tracked;

UINT __stdcall track(HMENU menu, float x, float y, HWND* owner) {
    ++g_tracked.count;
    g_tracked.x = x;
    g_tracked.y = y;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        g_tracked.texts.push_back(text);
        g_tracked.states.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
    }
    *owner = g_tracked.owner;
    return g_tracked.answer;
}

class ContextMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        g_tracked = Tracked{};
        create_menus();
        menu_ = simCreateMenu(&window_);
        ASSERT_NE(nullptr, menu_);
        id_ = static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu_));
        // The child windows' menu: a checked, an unchecked and a plain item, a separator.
        simAppendMenu(&window_, menu_, 1, 1025, "Undock Window");
        simAppendMenu(&window_, menu_, 8192, 1027, "Pin");
        simAppendMenu(&window_, menu_, 0, 1026, "Close Window");
        simAppendMenu(&window_, menu_, MF_SEPARATOR, 0, nullptr);
        simAppendMenu(&window_, nullptr, 0, 1029, "Menu Bar");  // no handle: the window's menu
    }
    AWIND window_{};
    HMENU menu_ = nullptr;
    WORD id_ = 0;
};

TEST_F(ContextMenuTest, ItemsAreAppendedToTheWindowsMenu) {
    EXPECT_EQ(menu_, simCreateMenu(&window_));  // one per window
    AWIND other{};
    EXPECT_NE(menu_, simCreateMenu(&other));
    EXPECT_EQ((std::vector<WORD>{1025, 1027, 1026, 1, 1029}), children(id_));
    EXPECT_TRUE(item(1025).checked);
    EXPECT_EQ(MENU_KIND_CHECK, item(1027).kind);
    EXPECT_FALSE(item(1027).checked);
    EXPECT_EQ(MENU_KIND_ITEM, item(1026).kind);
    EXPECT_STREQ("Close Window", item(1026).text);
    // A submenu item's handle takes the items under it.
    simAppendMenu(&window_, reinterpret_cast<HMENU>(1029), 0, 0x3001, "None");
    EXPECT_EQ((std::vector<WORD>{0x3001}), children(1029));

    simCheckMenuItem(&window_, menu_, 1026, 1);
    EXPECT_EQ(MENU_KIND_CHECK, item(1026).kind);
    EXPECT_TRUE(item(1026).checked);
    simEnableMenuItem(&window_, menu_, 1026, 0);
    EXPECT_FALSE(item(1026).enabled);
    simEnableMenuItem(&window_, menu_, 1026, 1);
    EXPECT_TRUE(item(1026).enabled);

    EXPECT_TRUE(simSetMenuItemText(&window_, menu_, 2, TRUE, "Close"));
    EXPECT_STREQ("Close", item(1026).text);
    EXPECT_TRUE(simSetMenuItemText(&window_, menu_, 1025, FALSE, "Dock"));
    EXPECT_STREQ("Dock", item(1025).text);
    EXPECT_FALSE(simSetMenuItemText(&window_, menu_, 9, TRUE, "x"));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.dwItemData = 0x1234;
    EXPECT_TRUE(simSetMenuItemInfo(&window_, menu_, 1027, FALSE, &info));
    EXPECT_EQ(reinterpret_cast<void*>(0x1234), item(1027).callback);
}

TEST_F(ContextMenuTest, DeletingByPosition) {
    EXPECT_TRUE(simDeleteMenu(&window_, menu_, 1, MF_BYPOSITION));  // 1027
    EXPECT_EQ(0u, menu_exists(1027));
    // The separator is no item of its own: it is taken out of the menu.
    EXPECT_TRUE(simDeleteMenu(&window_, menu_, 2, MF_BYPOSITION));
    EXPECT_EQ((std::vector<WORD>{1025, 1026, 1029}), children(id_));
    EXPECT_FALSE(simDeleteMenu(&window_, menu_, 7, MF_BYPOSITION));
    AWIND without{};
    EXPECT_FALSE(simDeleteMenu(&without, menu_, 0, MF_BYPOSITION));
}

TEST_F(ContextMenuTest, TrackingOpensAndPlacesTheMenuAndItsCommandReachesTheOwner) {
    clear_log();
    simTrackPopupMenu(&window_, menu_, 0, 30, 50, 0, nullptr, nullptr);
    char id[8];
    wsprintfA(id, "0x%X", id_);
    EXPECT_EQ((std::vector<std::string>{std::string("OpenContextMenu(") + id + ",1)",
                                        std::string("PlaceContextMenu(") + id + ",50.0,30.0)"}),
              log());
    EXPECT_TRUE(GetMenuSystem()->IsMenuOpen());
    clear_log();
    EXPECT_TRUE(simDestroyMenu(&window_, menu_));
    simCancelPopupMenu(&window_);
    EXPECT_EQ((std::vector<std::string>{"CloseOpenMenus()", "CloseOpenMenus()"}), log());
    // A window without a context menu opens nothing.
    AWIND without{};
    clear_log();
    simTrackPopupMenu(&without, nullptr, 0, 1, 2, 0, nullptr, nullptr);
    EXPECT_TRUE(log().empty());

    // Tracked as a window-system popup menu: the user takes 1026.
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    MENUITEMINFOA info{};
    info.dwItemData = 0xCAFE;
    simSetMenuItemInfo(&window_, menu_, 1026, FALSE, &info);
    simEnableMenuItem(&window_, menu_, 1029, 0);
    g_tracked.answer = 1026;
    g_tracked.owner = owner;
    standin_menurender_set_track(track);
    simTrackPopupMenu(&window_, menu_, 0, 30, 50, 0, nullptr, nullptr);
    EXPECT_EQ(1, g_tracked.count);
    EXPECT_EQ(30.0f, g_tracked.x);
    EXPECT_EQ(50.0f, g_tracked.y);
    EXPECT_EQ((std::vector<std::string>{"Undock Window", "Pin", "Close Window", "", "Menu Bar"}), g_tracked.texts);
    ASSERT_EQ(5u, g_tracked.states.size());
    EXPECT_TRUE(g_tracked.states[0] & MF_CHECKED);
    EXPECT_FALSE(g_tracked.states[1] & MF_CHECKED);
    EXPECT_TRUE(g_tracked.states[3] & MF_SEPARATOR);
    EXPECT_TRUE(g_tracked.states[4] & MF_GRAYED);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(1026u, message.wParam);
    EXPECT_EQ(0xCAFE, message.lParam);
    EXPECT_FALSE(GetMenuSystem()->IsMenuOpen());
    // A disabled item is never chosen.
    EXPECT_FALSE(standin_menurender_choose(owner, 1029));
    DestroyWindow(owner);
}

}  // namespace
}  // namespace menu_test
