// Mission requests through whole requests, on the 3D graphics stand-in's scene world.
#include <winsock2.h>  // before windows.h, as the transport's headers want

#include "standins/graphics3d/control.h"
#include "standins/scenario/control.h"
#include "velalink/services/scenario/test_support/scenario_fixture.hxx"

namespace scenario_test {
namespace {

GUID guid(uint32_t n) { return GUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

class MissionsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        standin_graphics3d_set_world_present(1);
        standin_graphics3d_scenario_clear();
        standin_scenario_actions_clear();
        open(1);
    }
    void TearDown() override {
        // Every reference taken from the world was released, every walk destroyed.
        EXPECT_EQ(0, standin_graphics3d_scenario_references());
        EXPECT_EQ(0, standin_graphics3d_scenario_enumerators());
        standin_graphics3d_scenario_clear();
        standin_graphics3d_set_world_present(1);
        ScenarioTest::TearDown();
    }
    static void add(uint32_t n, DWORD kinds, std::vector<DWORD> values = {}, std::vector<const char*> texts = {}) {
        values.resize(9, 0);
        texts.resize(4, nullptr);
        const GUID id = guid(n);
        standin_graphics3d_scenario_add(&id, kinds, values.data(), texts.data());
    }
    static void child(uint32_t parent, bool as_objective, uint32_t n) {
        const GUID p = guid(parent), c = guid(n);
        standin_graphics3d_scenario_child_add(&p, as_objective, &c);
    }
    static Message with_guid(uint32_t size, uint32_t id, uint32_t request_id, uint32_t n) {
        return request(1, size, id).put(16, request_id).put(20, guid(n));
    }
    static Sent only_reply() {
        std::vector<Sent> messages = sent();
        EXPECT_EQ(1u, messages.size());
        return messages.empty() ? Sent{} : messages[0];
    }
    static std::string text_at(const Sent& s, size_t offset) {
        return std::string(reinterpret_cast<const char*>(s.bytes.data() + offset));
    }
};

TEST_F(MissionsTest, CountsTakeTheItemsThatAnswerForTheirKind) {
    dispatch(1, request(1, 20, 0xF00000A0).put(16, 7u));
    Sent count = only_reply();
    EXPECT_EQ((std::vector<uint32_t>{24, 21, 47, 7, 0, 0}),
              (std::vector<uint32_t>{count.word(0), count.word(4), count.word(8), count.word(12), count.word(16),
                                     count.word(20)}));
    add(1, STANDIN_SCENARIO_GOAL);
    add(2, STANDIN_SCENARIO_GOAL | STANDIN_SCENARIO_OBJECTIVE);
    add(3, STANDIN_SCENARIO_OBJECTIVE);
    add(4, STANDIN_SCENARIO_FLIGHT_SEGMENT);
    dispatch(1, request(1, 20, 0xF00000A0).put(16, 8u));
    count = only_reply();
    EXPECT_EQ(8u, count.word(12));
    EXPECT_EQ(2u, count.word(20));
    dispatch(1, request(1, 20, 0xF00000A1).put(16, 9u));
    count = only_reply();
    EXPECT_EQ(1u, count.word(16));
    EXPECT_EQ(2u, count.word(20));
}

TEST_F(MissionsTest, GoalAndObjectiveDataArriveInTheirPlaces) {
    const std::string long_text(300, 'L');
    add(1, STANDIN_SCENARIO_GOAL, {11, 12, 13, 14, 15}, {"First %s%n", long_text.c_str(), nullptr});
    add(2, STANDIN_SCENARIO_OBJECTIVE, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {nullptr, nullptr, nullptr, "Objective %d"});
    dispatch(1, with_guid(36, 0xF000009D, 5, 1));
    Sent goal = only_reply();
    ASSERT_EQ(832u, goal.bytes.size());
    EXPECT_EQ(48u, goal.word(8));
    EXPECT_EQ(5u, goal.word(12));
    EXPECT_EQ(1u, goal.word(16));  // the GUID's first word
    EXPECT_EQ((std::vector<uint32_t>{13, 12, 14, 11, 15}),
              (std::vector<uint32_t>{goal.word(32), goal.word(36), goal.word(40), goal.word(44), goal.word(48)}));
    EXPECT_EQ("First %s%n", text_at(goal, 52));
    EXPECT_EQ("", text_at(goal, 312));                  // no text: empty
    EXPECT_EQ(std::string(259, 'L'), text_at(goal, 572));  // cut to the field

    dispatch(1, request(1, 24, 0xF00000A3).put(16, 6u).put(20, 0u));
    Sent objective = only_reply();
    ASSERT_EQ(328u, objective.bytes.size());
    EXPECT_EQ(49u, objective.word(8));
    EXPECT_EQ(2u, objective.word(16));
    std::vector<uint32_t> values;
    for (size_t offset = 32; offset <= 64; offset += 4) values.push_back(objective.word(offset));
    EXPECT_EQ((std::vector<uint32_t>{8, 2, 1, 3, 4, 5, 6, 7, 9}), values);
    EXPECT_EQ("Objective %d", text_at(objective, 68));

    dispatch(1, request(1, 24, 0xF000009E).put(16, 3u).put(20, 0u));  // by position
    EXPECT_EQ(1u, only_reply().word(16));
}

TEST_F(MissionsTest, UnknownObjectsAndPositionsAreRefused) {
    add(1, STANDIN_SCENARIO_GOAL);
    add(2, STANDIN_SCENARIO_GOAL | STANDIN_SCENARIO_NO_INSTANCE);  // not counted by position
    add(3, STANDIN_SCENARIO_OBJECTIVE);
    dispatch(1, with_guid(36, 0xF000009D, 1, 3));                        // an objective asked for as a goal
    dispatch(1, with_guid(36, 0xF00000A2, 1, 9));                        // no such objective
    dispatch(1, request(1, 24, 0xF000009E).put(16, 1u).put(20, 1u));     // index equal to the count
    dispatch(1, request(1, 24, 0xF00000A3).put(16, 1u).put(20, 5u));
    dispatch(1, request(1, 36, 0xF000009F).put(16, guid(3)).put(32, 2u));  // resolve a non-goal
    EXPECT_EQ((std::vector<std::string>{"1: 3/2", "1: 3/2", "1: 3/2", "1: 3/2", "1: 3/1"}), exceptions());

    dispatch(1, request(1, 36, 0xF000009F).put(16, guid(1)).put(32, 2u));
    EXPECT_TRUE(sent().empty());
    const GUID one = guid(1);
    EXPECT_EQ(2u, standin_graphics3d_scenario_resolution(&one));

    standin_graphics3d_set_world_present(0);
    dispatch(1, request(1, 20, 0xF00000A0).put(16, 7u));
    dispatch(1, with_guid(36, 0xF000009D, 1, 1));
    dispatch(1, request(1, 24, 0xF00000A3).put(16, 1u).put(20, 0u));
    dispatch(1, request(1, 36, 0xF000009F).put(16, guid(1)).put(32, 2u));
    dispatch(1, request(1, 40, 0xF00000A8).put(16, 1u).put(20, guid(1)).put(36, 0u));
    EXPECT_EQ((std::vector<std::string>{"1: 1/-1", "1: 1/-1", "1: 1/-1", "1: 1/-1", "1: 1/-1"}), exceptions());
}

TEST_F(MissionsTest, ChildGoalsComeFromTheObjectivesListBeforeTheGoals) {
    add(1, STANDIN_SCENARIO_GOAL | STANDIN_SCENARIO_OBJECTIVE);
    add(2, STANDIN_SCENARIO_GOAL);
    add(3, STANDIN_SCENARIO_GOAL);
    add(4, STANDIN_SCENARIO_GOAL | STANDIN_SCENARIO_NO_INSTANCE);
    add(5, 0);  // neither goal nor objective
    child(1, false, 2);
    child(1, true, 3);
    child(2, false, 3);
    child(2, false, 4);
    auto ask = [](uint32_t parent, uint32_t index) {
        dispatch(1, request(1, 40, 0xF00000A8).put(16, 70u).put(20, guid(parent)).put(36, index));
    };
    ask(1, 0);
    Sent reply = only_reply();
    ASSERT_EQ(48u, reply.bytes.size());
    EXPECT_EQ(53u, reply.word(8));
    EXPECT_EQ(70u, reply.word(12));
    EXPECT_EQ(3u, reply.word(16));  // the objective's child
    EXPECT_EQ(1u, reply.word(32));
    ask(2, 0);
    EXPECT_EQ(3u, only_reply().word(16));
    ask(2, 1);  // a child that is no scenario instance
    ask(2, 2);  // beyond the list
    ask(9, 0);  // no parent
    ask(5, 0);  // a parent that is neither
    EXPECT_EQ((std::vector<std::string>{"1: 3/3", "1: 3/3", "1: 3/2", "1: 3/2"}), exceptions());
}

TEST_F(MissionsTest, ActionsAnswerByTheScenarioModulesResult) {
    const GUID done = guid(1), failing = guid(2);
    standin_scenario_action_add(&done, S_OK);
    standin_scenario_action_add(&failing, E_FAIL);
    dispatch(1, request(1, 32, 0xF000002E).put(16, guid(1)));
    dispatch(1, request(1, 32, 0xF000002F).put(16, guid(1)));
    EXPECT_TRUE(sent().empty());
    dispatch(1, request(1, 32, 0xF000002E).put(16, guid(3)));
    dispatch(1, request(1, 32, 0xF000002F).put(16, guid(2)));
    EXPECT_EQ((std::vector<std::string>{"1: 3/1", "1: 1/-1"}), exceptions());
}

}  // namespace
}  // namespace scenario_test
