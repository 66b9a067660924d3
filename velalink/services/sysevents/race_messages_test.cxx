#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "standins/log/control.h"
#include "standins/multiplayer/control.h"
#include "standins/scenario/control.h"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/services/sysevents/test_support/session_fixture.hxx"

namespace {

using namespace velalink;
using dispatch_test::Message;
using dispatch_test::Sent;

constexpr uint32_t kSubscribeEx = 0xF0000061;
constexpr unsigned kRaceEnd = 0x2C0008, kRaceLap = 0x2C0009;
const GUID kMission = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};
constexpr DWORD kSinglePlayer = 0xFFFFFFFF;

std::string text_at(const Sent& m, size_t offset) { return reinterpret_cast<const char*>(m.bytes.data() + offset); }
double double_at(const Sent& m, size_t offset) {
    double v;
    std::memcpy(&v, m.bytes.data() + offset, 8);
    return v;
}

class RaceMessages : public sysevents_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        install(system_events_fill);
        standin_scenario_races_reset();
        standin_multiplayer_end_session();
        standin_multiplayer_clear_racers();
        standin_multiplayer_set_kind(MULTIPLAYER_KIND_LAN);
        multiplayer_module_init();
        open(1, 0);
        standin_scenario_set_mission(&kMission);
        const double single[] = {61.5, 125.25};
        standin_scenario_set_racer(kSinglePlayer, "Solo record", "solo 2", 2, single, 7.5, TRUE, TRUE);
    }
    void TearDown() override {
        SessionTest::TearDown();
        EXPECT_EQ(0, standin_scenario_race_references());
        multiplayer_module_deinit();
        standin_multiplayer_clear_racers();
        standin_multiplayer_end_session();
        standin_scenario_races_reset();
    }
    void subscribe(uint32_t id, const std::string& name, uint32_t flags = 0) {
        dispatch(1, Message(280, 2, kSubscribeEx, 7).put(16, id).text(20, name).put(276, flags));
    }
    // Three racers of a joined session: the second has no player.
    static void three_racers() {
        standin_multiplayer_join_session(0, FALSE);
        standin_multiplayer_add_racer("Anna", 10, 0);
        standin_multiplayer_add_racer("Ben", 11, MULTIPLAYER_NO_PLAYER);
        standin_multiplayer_add_racer("Cleo", 12, 2);
        const double anna[] = {60, 118, 181.5}, cleo[] = {0, 0};
        standin_scenario_set_racer(0, "Anna record", "anna 2", 3, anna, 1.25, FALSE, TRUE);
        standin_scenario_set_racer(2, "Cleo record", "cleo 2", 2, cleo, 2.5, TRUE, TRUE);
    }
};

TEST_F(RaceMessages, RaceEndWithoutAMultiplayerObjectSendsOneMessageOfItsFirstWordsOnly) {
    multiplayer_module_deinit();
    subscribe(5, "RaceEnd", 1);
    chain_execute(39, kRaceEnd, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    std::vector<uint8_t> expected(1112, 0);
    const uint32_t words[] = {1112, 0, REPLY_RACE_END, 0xFFFFFFFF, 5};
    std::memcpy(expected.data(), words, sizeof words);
    expected[1108] = 1;
    expected[4] = sent[0].bytes[4];  // the version word is the send path's
    EXPECT_EQ(expected, sent[0].bytes);
    EXPECT_TRUE(sysevents_test::s.blocked.empty());  // no block check
}

TEST_F(RaceMessages, RaceEndInAThreeRacerSessionSendsOneMessagePerRacer) {
    three_racers();
    standin_multiplayer_set_kind(MULTIPLAYER_KIND_INTERNET);
    subscribe(5, "RaceEnd");
    chain_execute(39, kRaceEnd, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(3u, sent.size());
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1112u, sent[i].bytes.size());
        EXPECT_EQ((std::vector<uint32_t>{REPLY_RACE_END, 0xFFFFFFFF, 5, i, 3}),
                  (std::vector<uint32_t>{sent[i].word(8), sent[i].word(12), sent[i].word(16), sent[i].word(24),
                                         sent[i].word(28)}));
        EXPECT_EQ(0, std::memcmp(&kMission, sent[i].bytes.data() + 32, 16));
    }
    EXPECT_EQ((std::vector<std::string>{"Anna", "GAMESPY", "Anna record", "anna 2"}),
              (std::vector<std::string>{text_at(sent[0], 48), text_at(sent[0], 308), text_at(sent[0], 568),
                                        text_at(sent[0], 828)}));
    EXPECT_EQ(181.5, double_at(sent[0], 1088));  // the time at its last lap
    EXPECT_EQ(1.25, double_at(sent[0], 1096));
    EXPECT_EQ(0u, sent[0].word(1104));
    // Without a player there is no record: the message goes with what was found.
    EXPECT_EQ("", text_at(sent[1], 568));
    EXPECT_EQ(0.0, double_at(sent[1], 1096));
    EXPECT_EQ("Cleo record", text_at(sent[2], 568));
    EXPECT_EQ(0.0, double_at(sent[2], 1088));  // a time not above 0 stays 0
    EXPECT_EQ(2.5, double_at(sent[2], 1096));
    EXPECT_EQ(1u, sent[2].word(1104));
}

TEST_F(RaceMessages, RaceEndInSinglePlayUsesTheSinglePlayersRecord) {
    subscribe(5, "RaceEnd");
    chain_execute(39, kRaceEnd, nullptr);
    standin_scenario_set_mission(nullptr);  // the fill fails: the message still goes
    chain_execute(39, kRaceEnd, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{sent[0].word(24), sent[0].word(28)}));
    EXPECT_EQ((std::vector<std::string>{"", "", "Solo record", "solo 2"}),
              (std::vector<std::string>{text_at(sent[0], 48), text_at(sent[0], 308), text_at(sent[0], 568),
                                        text_at(sent[0], 828)}));
    EXPECT_EQ(125.25, double_at(sent[0], 1088));
    EXPECT_EQ(1u, sent[0].word(1104));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{sent[1].word(24), sent[1].word(28)}));
    EXPECT_EQ("", text_at(sent[1], 568));
    // A multiplayer session without racers: nothing.
    standin_multiplayer_join_session(0, FALSE);
    chain_execute(39, kRaceEnd, nullptr);
    EXPECT_TRUE(take_sent().empty());
}

TEST_F(RaceMessages, RaceLapTellsTheLapAndItsTimeOfThePlayersFirstRacer) {
    three_racers();
    subscribe(6, "RaceLap");
    struct Case {
        DWORD info_laps;
        WORD player;
        bool sent;
        uint32_t lap;
        double time;
    };
    const Case cases[] = {
        {0, 10, true, 3, -181.5},   // the lap count as it stands: lap 3 holds no time yet
        {2, 10, true, 2, 63.5},     // 181.5 - 118
        {5, 12, true, 1, 0.0},      // Cleo's laps at time 0
        {2, 11, false, 0, 0},       // a racer without a player has no record
        {2, 99, false, 0, 0},       // no racer of that player
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        standin_scenario_set_race_info(TRUE, TRUE, c.info_laps);
        chain_execute(39, kRaceLap, const_cast<WORD*>(&c.player));
        const auto sent = take_sent();
        ASSERT_EQ(c.sent ? 1u : 0u, sent.size());
        if (!c.sent) continue;
        EXPECT_EQ((std::vector<uint32_t>{1112, REPLY_RACE_LAP, 6, c.lap, 3}),
                  (std::vector<uint32_t>{uint32_t(sent[0].bytes.size()), sent[0].word(8), sent[0].word(16),
                                         sent[0].word(24), sent[0].word(28)}));
        EXPECT_EQ(c.time, double_at(sent[0], 1088));
    }
}

TEST_F(RaceMessages, RaceLapInSinglePlayAndWhenTheRaceCannotBeRead) {
    subscribe(6, "RaceLap");
    standin_scenario_set_race_info(TRUE, TRUE, 2);
    const WORD player = 0;
    chain_execute(39, kRaceLap, const_cast<WORD*>(&player));
    auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), (std::vector<uint32_t>{sent[0].word(24), sent[0].word(28)}));
    EXPECT_EQ(125.25 - 61.5, double_at(sent[0], 1088));
    EXPECT_EQ(7.5, double_at(sent[0], 1096));
    EXPECT_EQ("", text_at(sent[0], 308));
    // The structured scenario system does not fill, is missing, or the metadata is: nothing is sent.
    standin_scenario_set_race_info(TRUE, FALSE, 2);
    chain_execute(39, kRaceLap, const_cast<WORD*>(&player));
    standin_scenario_set_race_info(FALSE, TRUE, 2);
    chain_execute(39, kRaceLap, const_cast<WORD*>(&player));
    standin_scenario_set_race_info(TRUE, TRUE, 2);
    standin_scenario_set_mission(nullptr);
    chain_execute(39, kRaceLap, const_cast<WORD*>(&player));
    multiplayer_module_deinit();
    standin_scenario_set_mission(&kMission);
    chain_execute(39, kRaceLap, const_cast<WORD*>(&player));  // without a multiplayer object
    EXPECT_TRUE(take_sent().empty());
}

}  // namespace
