// Add-ons menu entries through whole requests, on the menu-rendering stand-in's menu system.
#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/scenario/addon_menu.hxx"

#include "appframe/menus.h"
#include "standins/menurender/control.h"
#include "velalink/services/scenario/test_support/scenario_fixture.hxx"

namespace scenario_test {
namespace {

using velalink::scenario::kAddonsMenuId;

class AddonMenuTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        standin_menurender_create();
        open(1);
        open(2);
    }
    static void add_item(int32_t connection, const std::string& text, uint32_t event_id, uint32_t data) {
        dispatch(connection, request(connection, 280, 0xF0000031).text(16, text).put(272, event_id).put(276, data));
    }
    static void add_sub_item(int32_t connection, uint32_t event_id, const std::string& text, uint32_t sub_event_id,
                             uint32_t data) {
        dispatch(connection, request(connection, 284, 0xF0000033)
                                 .put(16, event_id)
                                 .text(20, text)
                                 .put(276, sub_event_id)
                                 .put(280, data));
    }
    static void delete_item(int32_t connection, uint32_t event_id) {
        dispatch(connection, request(connection, 20, 0xF0000032).put(16, event_id));
    }
    static std::vector<WORD> children(WORD menu) {
        std::vector<WORD> ids(static_cast<size_t>(standin_menurender_children(menu, nullptr, 0)));
        standin_menurender_children(menu, ids.data(), static_cast<int>(ids.size()));
        return ids;
    }
    // The user chooses the entry: its callback runs with its id.
    static void choose(WORD id) {
        STANDIN_MENU_ITEM item{};
        ASSERT_TRUE(standin_menurender_item(id, &item));
        ASSERT_NE(nullptr, item.callback);
        reinterpret_cast<MENU_CALLBACK>(item.callback)(id);
    }
    static std::string event(const Sent& s) {
        return std::to_string(s.connection) + ": " + std::to_string(s.bytes.size()) + " id " +
               std::to_string(s.word(8)) + " " + std::to_string(static_cast<int>(s.word(12))) + " " +
               std::to_string(s.word(16)) + " " + std::to_string(s.word(20)) + " " + std::to_string(s.word(24));
    }
};

TEST_F(AddonMenuTest, EachChoiceReachesItsOwnerWithItsEventIdAndData) {
    add_item(1, "Traffic tool", 5, 100);
    add_item(2, "Weather tool", 5, 200);  // another client may use the same event id
    add_sub_item(1, 5, "Settings 50% off", 7, 300);
    EXPECT_TRUE(sent().empty());
    const std::vector<WORD> items = children(kAddonsMenuId);
    ASSERT_EQ(2u, items.size());
    STANDIN_MENU_ITEM first{};
    ASSERT_TRUE(standin_menurender_item(items[0], &first));
    EXPECT_STREQ("Traffic tool", first.text);
    const std::vector<WORD> subs = children(items[0]);
    ASSERT_EQ(1u, subs.size());
    STANDIN_MENU_ITEM sub{};
    ASSERT_TRUE(standin_menurender_item(subs[0], &sub));
    EXPECT_STREQ("Settings 50% off", sub.text);

    choose(items[1]);
    choose(items[0]);
    choose(subs[0]);
    const std::vector<Sent> events = sent();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("2: 28 id 4 -1 5 200 0", event(events[0]));
    EXPECT_EQ("1: 28 id 4 -1 5 100 0", event(events[1]));
    EXPECT_EQ("1: 28 id 4 -1 7 300 0", event(events[2]));
    EXPECT_EQ(21u, events[0].word(4));
}

TEST_F(AddonMenuTest, RefusedItemsAndSubItems) {
    add_item(1, "Tool", 5, 0);
    add_item(1, "", 6, 0);
    add_item(1, "Again", 5, 0);
    add_item(2, "Other's item", 6, 0);
    add_sub_item(1, 6, "Under another client's id", 1, 0);
    dispatch(1, request(1, 280, 0xF0000031).fill(16, 256, 'x'));
    dispatch(1, request(1, 284, 0xF0000033).put(16, 5u).fill(20, 256, 'x'));
    EXPECT_EQ((std::vector<std::string>{"1: 19/-1", "1: 29/-1", "1: 3/-1", "1: 2/1", "1: 2/2"}), exceptions());
    EXPECT_EQ(2u, velalink::scenario::addon_menu_map().size());

    for (uint32_t sub = 1; sub <= 16; ++sub) add_sub_item(1, 5, "Sub " + std::to_string(sub), sub, sub);
    EXPECT_TRUE(exceptions().empty());
    add_sub_item(1, 5, "Seventeenth", 17, 0);
    EXPECT_EQ(std::vector<std::string>{"1: 11/-1"}, exceptions());
    dispatch(1, request(1, 24, 0xF0000034).put(16, 5u).put(20, 4u));  // frees a place
    add_sub_item(1, 5, "Same id", 16, 0);
    add_sub_item(1, 5, "", 30, 0);
    dispatch(1, request(1, 24, 0xF0000034).put(16, 5u).put(20, 4u));  // gone already
    dispatch(1, request(1, 24, 0xF0000034).put(16, 9u).put(20, 4u));  // no such item: nothing
    EXPECT_EQ((std::vector<std::string>{"1: 26/-1", "1: 19/-1", "1: 3/-1"}), exceptions());
    EXPECT_EQ(15u, children(children(kAddonsMenuId)[0]).size());

    // One client holds at most 16 items; the menu holds 64 of every client.
    for (uint32_t id = 100; id < 115; ++id) add_item(2, "Many", id, 0);
    EXPECT_TRUE(exceptions().empty());
    add_item(2, "Seventeenth of one client", 99, 0);
    EXPECT_EQ(std::vector<std::string>{"2: 11/-1"}, exceptions());
    for (int32_t connection = 3; connection <= 6; ++connection) open(connection);
    for (uint32_t id = 100; id < 116; ++id)
        for (int32_t connection = 3; velalink::scenario::addon_menu_map().size() < 64 && connection <= 6; ++connection)
            add_item(connection, "Many", id, 0);
    EXPECT_TRUE(exceptions().empty());
    EXPECT_EQ(64u, velalink::scenario::addon_menu_map().size());
    add_item(6, "Sixty-fifth", 99, 0);
    EXPECT_EQ(std::vector<std::string>{"6: 11/-1"}, exceptions());
    for (int32_t connection = 3; connection <= 6; ++connection) close(connection);
}

TEST_F(AddonMenuTest, TheMenuGoesWithTheLastItemAndComesBackWithTheNext) {
    add_item(1, "Only", 5, 0);
    add_sub_item(1, 5, "Below", 1, 0);
    EXPECT_TRUE(menu_exists(kAddonsMenuId));
    delete_item(1, 77);  // unknown: nothing changes, nothing is sent
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(1u, children(kAddonsMenuId).size());
    const WORD item = children(kAddonsMenuId)[0];
    const WORD sub = children(item)[0];
    delete_item(2, 5);  // another client's id
    EXPECT_TRUE(menu_exists(item));
    delete_item(1, 5);
    EXPECT_FALSE(menu_exists(kAddonsMenuId));
    EXPECT_FALSE(menu_exists(item));
    EXPECT_FALSE(menu_exists(sub));
    add_item(2, "New", 5, 0);
    EXPECT_TRUE(menu_exists(kAddonsMenuId));
    EXPECT_EQ(1u, children(kAddonsMenuId).size());
}

TEST_F(AddonMenuTest, AClosedConnectionLeavesNoEntriesBehind) {
    add_item(1, "Mine", 5, 0);
    add_sub_item(1, 5, "Mine below", 1, 0);
    add_item(1, "Mine too", 6, 0);
    add_item(2, "Yours", 5, 0);
    const WORD mine = children(kAddonsMenuId)[0];
    close(1);
    EXPECT_EQ(1u, velalink::scenario::addon_menu_map().size());
    EXPECT_EQ(1u, children(kAddonsMenuId).size());
    EXPECT_FALSE(menu_exists(mine));
    close(2);
    EXPECT_TRUE(velalink::scenario::addon_menu_map().empty());
    EXPECT_FALSE(menu_exists(kAddonsMenuId));
}

}  // namespace
}  // namespace scenario_test
