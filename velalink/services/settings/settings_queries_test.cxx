#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "standins/ambienttraffic/control.h"
#include "standins/globaldata/control.h"
#include "standins/log/control.h"
#include "standins/scenario/control.h"
#include "standins/support/control.hxx"
#include "standins/terrain/control.h"
#include "standins/traffic/control.h"
#include "velalink/services/settings/settings_queries.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace {

using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;
using namespace velalink;

ClientSession* g_session = nullptr;
ClientSession* find_session(uint32_t connection) { return connection == 3 ? g_session : nullptr; }
uint32_t protocol_2(const ClientSession*) { return 2; }
const DispatchSessions kSessions{find_session, protocol_2, nullptr};

class SettingsQueries : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        dispatch_sessions_set(&kSessions);
        SessionMethods methods;
        settings_queries_fill(methods);
        session_methods_set(&methods);
        g_session = new ClientSession(3, 1);
        standin_terrain_lighting_reset();
        standin_globaldata_settings_reset();
        standin_globaldata_values_reset();
        standin_scenario_set_session_info(0.0, 0.0);
        standin_traffic_settings_reset();
        standin_ambienttraffic_density_reset();
        standin_log_reset();
    }
    void TearDown() override {
        delete g_session;
        g_session = nullptr;
        DispatchTest::TearDown();
    }
    // Sends the request and returns the one reply it gave (empty when none or several).
    Sent ask(uint32_t id, uint32_t request_id) {
        g.sent.clear();
        dispatch(3, Message(20, 2, 0xF0000000 | id, 40).put(16, request_id));
        EXPECT_EQ(1u, g.sent.size());
        return g.sent.size() == 1 ? g.sent[0] : Sent{};
    }
};

TEST_F(SettingsQueries, VersionAndSceneryComplexity) {
    const Sent version = ask(0x8D, 71);
    ASSERT_EQ(52u, version.bytes.size());
    EXPECT_EQ(3, version.connection);
    EXPECT_EQ((std::vector<uint32_t>{52, 21, REPLY_VERSION, 71, kVersionProductValue, 3, 0, 3, 0, 3, 0, 0, 0}),
              [&] {
                  std::vector<uint32_t> words;
                  for (size_t o = 0; o < 52; o += 4) words.push_back(version.word(o));
                  return words;
              }());

    g_ApplicationGlobals.scenery_complexity = 4;
    const Sent scenery = ask(0x8E, 72);
    ASSERT_EQ(20u, scenery.bytes.size());
    EXPECT_EQ(REPLY_SCENERY_COMPLEXITY, scenery.word(8));
    EXPECT_EQ(72u, scenery.word(12));
    EXPECT_EQ(4u, scenery.word(16));
}

TEST_F(SettingsQueries, ShadowFlagsTakeOneBitPerSwitch) {
    struct Case {
        std::vector<int> on;  // offsets switched on
        uint32_t flags;
    } cases[] = {{{}, 0}, {{72}, 0x2}, {{44, 68}, 0x1001}, {{48, 92, 84}, 0x884},
                 {{44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92}, 0x1FFF}};
    for (const Case& c : cases) {
        standin_terrain_lighting_reset();
        for (int offset : c.on) standin_terrain_lighting_field_set(offset, 7);
        const Sent reply = ask(0x8F, 9);
        ASSERT_EQ(20u, reply.bytes.size());
        EXPECT_EQ(REPLY_SHADOW_FLAGS, reply.word(8));
        EXPECT_EQ(9u, reply.word(12));
        EXPECT_EQ(c.flags, reply.word(16));
    }
    EXPECT_EQ("lighting_get_settings(4, 0.85, 5, 0.85, 7, 0.85, 12, 0.85, 2048, 512)",
              standin::read_texts(standin_log_count, standin_log_get).at(0));
}

TEST_F(SettingsQueries, SessionDurationIsTimeSinceStartPlusCarriedOver) {
    ASSERT_EQ(0, main_global_data_set(1, 117, 1000.5, 0));  // the simulation time in seconds
    standin_scenario_set_session_info(400.25, 60.0);
    const Sent reply = ask(0xAD, 0xABCD);
    ASSERT_EQ(24u, reply.bytes.size());
    EXPECT_EQ(REPLY_SESSION_DURATION, reply.word(8));
    EXPECT_EQ(0xABCDu, reply.word(12));
    double duration = 0;
    std::memcpy(&duration, reply.bytes.data() + 16, 8);
    EXPECT_EQ(660.25, duration);
}

TEST_F(SettingsQueries, TrafficSettingsAreSetInOrderAndReadBack) {
    dispatch(3, Message(44, 2, 0xF00000B8, 41)
                    .put(16, 11u)
                    .put(20, 12u)
                    .put(24, 0x10005u)
                    .put(28, 13u)
                    .put(32, 0x2FFFFu)
                    .put(36, 3u)
                    .put(40, 1u));
    EXPECT_TRUE(g.sent.empty()) << "setting answers nothing";
    EXPECT_EQ((std::vector<std::string>{"Traffic_SetSettings(11, 12, 13, 1)", "SetDynamicFrequency(3)",
                                        "LW_SetFreewayTrafficDensity(5)", "LW_SetLeisureBoatDensity(65535)"}),
              standin::read_texts(standin_log_count, standin_log_get));

    const Sent reply = ask(0xB7, 5);
    ASSERT_EQ(44u, reply.bytes.size());
    EXPECT_EQ(REPLY_TRAFFIC_SETTINGS, reply.word(8));
    std::vector<uint32_t> words;
    for (size_t o = 12; o < 44; o += 4) words.push_back(reply.word(o));
    EXPECT_EQ((std::vector<uint32_t>{5, 11, 12, 5, 13, 65535, 3, 1}), words);
}

}  // namespace
