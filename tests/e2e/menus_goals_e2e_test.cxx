// End to end over TCP: an add-ons menu item's sub-items kept by their ids
// (added after one another, refused twice, deleted and added again), and the
// host's mission goal resolved by its GUID where other mission objects are not
// goals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestMenuAddItem = 0xF0000031, kRequestMenuDeleteItem = 0xF0000032;
constexpr uint32_t kRequestMenuAddSubItem = 0xF0000033, kRequestMenuDeleteSubItem = 0xF0000034;
constexpr uint32_t kRequestResolveGoal = 0xF000009F;
constexpr uint32_t kUnrecognizedId = 3, kAlreadySubscribed = 26;

constexpr GUID kGoal = {0x5EC00001, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x01}};
constexpr GUID kObjective = {0x5EC00002, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x02}};
constexpr GUID kUnknown = {0x5EC000FF, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0xFF}};

TEST(EndToEndMenus, SubItemsAreKeptByTheirIdsUnderTheirItem) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    auto add_sub = [&](uint32_t sub_id) {
        return RequestBuilder(kRequestMenuAddSubItem, s.next()).u32(810).text("Sub " + std::to_string(sub_id), 256)
            .u32(sub_id).u32(sub_id * 10).finish();
    };
    auto delete_sub = [&](uint32_t sub_id) {
        return RequestBuilder(kRequestMenuDeleteSubItem, s.next()).u32(810).u32(sub_id).finish();
    };
    expect_answer(s, "the item", RequestBuilder(kRequestMenuAddItem, s.next()).text("Keys", 256).u32(810).u32(1)
                                     .finish(), {0, 0});
    const struct {
        const char* what;
        bool add;
        uint32_t sub_id;
        Answer answer;
    } steps[] = {
        {"a first sub-item", true, 1, {0, 0}},
        {"a second", true, 2, {0, 0}},
        {"a third", true, 3, {0, 0}},
        {"the second's id again", true, 2, {kAlreadySubscribed, kNoIndex}},
        {"the second deleted", false, 2, {0, 0}},
        {"the second deleted again", false, 2, {kUnrecognizedId, kNoIndex}},
        {"an id that never was", false, 9, {kUnrecognizedId, kNoIndex}},
        {"the second's id free again", true, 2, {0, 0}},
        {"the first deleted", false, 1, {0, 0}},
        {"the third deleted", false, 3, {0, 0}},
        {"the first's id free again", true, 1, {0, 0}},
    };
    for (const auto& step : steps) expect_answer(s, step.what, step.add ? add_sub(step.sub_id) : delete_sub(step.sub_id), step.answer);
    expect_answer(s, "the item deleted", RequestBuilder(kRequestMenuDeleteItem, s.next()).u32(810).finish(), {0, 0});
    expect_answer(s, "a sub-item of the deleted item", add_sub(4), {kUnrecognizedId, kNoIndex});
}

TEST(EndToEndMissions, OnlyTheGoalIsResolvedByItsGuid) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    const struct {
        const char* what;
        const GUID& guid;
        Answer answer;
    } cases[] = {
        {"the goal", kGoal, {0, 0}},
        {"the mission objective, no goal", kObjective, {kUnrecognizedId, 1}},
        {"a GUID of nothing", kUnknown, {kUnrecognizedId, 1}},
    };
    for (const auto& c : cases)
        expect_answer(s, c.what, RequestBuilder(kRequestResolveGoal, s.next()).raw(&c.guid, 16).u32(2).finish(), c.answer);
}

}  // namespace
}  // namespace e2e
