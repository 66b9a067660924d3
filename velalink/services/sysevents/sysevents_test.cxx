#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "appframe/clock.h"
#include "platform/config/configuration.hxx"
#include "test_support.hxx"
#include "standins/globaldata/control.h"
#include "standins/recording/control.h"
#include "standins/simscheduler/control.h"
#include "standins/viewwindow/control.h"
#include "velalink/services/states/sim_running.hxx"
#include "velalink/services/sysevents/event_records.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/services/sysevents/test_support/session_fixture.hxx"

namespace {

using namespace velalink;
using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;
using sysevents_test::s;

constexpr uint32_t kSubscribe = 0xF0000017, kSubscribeEx = 0xF0000061, kUnsubscribe = 0xF0000018,
                   kSetState = 0xF0000006;

float float_at(const Sent& m, size_t offset) {
    float v;
    std::memcpy(&v, m.bytes.data() + offset, 4);
    return v;
}
double double_at(const Sent& m, size_t offset) {
    double v;
    std::memcpy(&v, m.bytes.data() + offset, 8);
    return v;
}
std::string text_at(const Sent& m, size_t offset) { return reinterpret_cast<const char*>(m.bytes.data() + offset); }

class SystemEvents : public sysevents_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        install(system_events_fill);
        open(1, 0);
    }
    void subscribe(uint32_t id, const std::string& name, uint32_t flags = 0, uint32_t connection = 1) {
        Message m(280, 2, kSubscribeEx, 7);
        m.put(16, id).text(20, name).put(276, flags);
        dispatch(connection, m);
    }
    void unsubscribe(uint32_t id) { dispatch(1, Message(20, 2, kUnsubscribe, 8).put(16, id)); }
    void set_state(uint32_t id, uint32_t state) { dispatch(1, Message(24, 2, kSetState, 9).put(16, id).put(20, state)); }
};

TEST_F(SystemEvents, FrameNamedInAnyCaseSendsTheFrameEventWithFrameAndSimulationRates) {
    dispatch(1, Message(276, 2, kSubscribe, 3).put(16, 11u).text(20, "frame"));
    ASSERT_TRUE(exceptions().empty());
    Clock* clock = application_ClockGet();
    const double saved = clock->frame_delta;
    clock->frame_delta = 0.05;
    standin_simscheduler_set_requested_speed(512);
    chain_execute(1, 0, nullptr);
    standin_simscheduler_set_requested_speed(1000);  // not a speed code: rate 0
    clock->frame_delta = 0.0;
    chain_execute(1, 0, nullptr);
    clock->frame_delta = saved;
    standin_simscheduler_set_requested_speed(256);
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(36u, sent[0].bytes.size());
    EXPECT_EQ(7u, sent[0].word(8));
    EXPECT_EQ(0xFFFFFFFFu, sent[0].word(12));
    EXPECT_EQ(11u, sent[0].word(16));
    EXPECT_FLOAT_EQ(20.0f, float_at(sent[0], 24));
    EXPECT_FLOAT_EQ(2.0f, float_at(sent[0], 28));
    EXPECT_EQ(0.0f, float_at(sent[1], 24));
    EXPECT_EQ(0.0f, float_at(sent[1], 28));
}

TEST_F(SystemEvents, RefusedSubscriptionsBindNothing) {
    subscribe(1, "Frame");
    subscribe(2, "Frame");     // the sink is taken
    subscribe(1, "1sec");      // the id is taken
    subscribe(3, "NoSuchOne");
    s.other_bindings[{0, 4}] = true;  // a client event of the client-event map
    subscribe(4, "1sec");
    Message unterminated(280, 2, kSubscribeEx, 7);
    unterminated.put(16, 5u).fill(20, 256, 'x');
    dispatch(1, unterminated);
    EXPECT_EQ((std::vector<std::string>{"26/7/-1", "9/7/1", "7/7/2", "9/7/1", "2/7/2"}), exceptions());
    take_sent();
    chain_execute(1, 0, nullptr);
    chain_execute(3, 0, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1u, sent[0].word(16));
}

TEST_F(SystemEvents, UnsubscribeAndSetStateCheckTheBinding) {
    subscribe(1, "4sec");
    unsubscribe(9);
    s.other_bindings[{0, 10}] = true;
    unsubscribe(10);
    set_state(9, 1);
    set_state(1, 2);  // one exception only
    EXPECT_EQ((std::vector<std::string>{"3/8/1", "9/8/1", "3/9/1", "1/9/-1"}), exceptions());
    take_sent();

    set_state(1, 0);  // disabled: subscribed, silent
    chain_execute(4, 0, nullptr);
    EXPECT_TRUE(take_sent().empty());
    set_state(1, 1);
    chain_execute(4, 0, nullptr);
    auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(28u, sent[0].bytes.size());
    EXPECT_EQ(4u, sent[0].word(8));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFF, 1, 0, 0}),
              (std::vector<uint32_t>{sent[0].word(12), sent[0].word(16), sent[0].word(20), sent[0].word(24)}));

    unsubscribe(1);
    chain_execute(4, 0, nullptr);
    EXPECT_TRUE(take_sent().empty());
    subscribe(1, "4sec");  // the id and the sink are free again
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(SystemEvents, PauseAnswersAtOnceWithItsStateAndThenTheChainsCode) {
    standin_globaldata_set_cursor_mode(2);
    subscribe(5, "Pause", 1);
    chain_execute(40, 0, nullptr);
    standin_globaldata_set_cursor_mode(0);
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(1u, sent[0].word(20));  // non-zero as 1
    EXPECT_EQ(0u, sent[1].word(20));
    EXPECT_EQ(1u, sent[1].word(24));  // the sink flags
    EXPECT_EQ((std::vector<int32_t>{0, 0}), s.blocked);  // flag bit 0 blocks after each event
}

TEST_F(SystemEvents, SimAndSimStartFollowTheTrackersAnnouncements) {
    subscribe(1, "Sim");
    subscribe(2, "SimStart");
    subscribe(3, "SimStop");
    chain_execute(16, kSimEventSimStart, nullptr);
    chain_execute(kChainSimState, 1, nullptr);
    chain_execute(16, kSimEventSimStop, nullptr);
    chain_execute(kChainSimState, 0, nullptr);
    const auto sent = take_sent();
    std::vector<std::string> seen;
    for (const Sent& m : sent) seen.push_back(std::to_string(m.word(16)) + ":" + std::to_string(m.word(20)));
    EXPECT_EQ((std::vector<std::string>{"1:0", "2:0", "1:1", "3:0", "1:0"}), seen);  // "Sim" answers at once
}

TEST_F(SystemEvents, ViewAndSoundSendOnlyChanges) {
    AWIND* view = standin_viewwindow_view_create("Main");
    standin_viewwindow_camera_tests_set(view, TRUE, FALSE, TRUE, FALSE);  // 1 + 4
    subscribe(6, "View");
    chain_execute(42, 3, nullptr);  // unchanged
    unsubscribe(6);
    subscribe(6, "View");  // unchanged: nothing at once
    standin_viewwindow_camera_tests_set(view, FALSE, TRUE, FALSE, FALSE);
    chain_execute(42, 2, nullptr);  // not the view code
    chain_execute(42, 3, nullptr);
    auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(5u, sent[0].word(20));
    EXPECT_EQ(2u, sent[1].word(20));

    const uint32_t saved = g_ApplicationGlobals.sound_on;
    g_ApplicationGlobals.sound_on = 7;
    subscribe(8, "Sound");  // answers at once with the sound flag as 1
    chain_execute(14, 0, nullptr);
    chain_execute(14, 0, nullptr);
    chain_execute(14, 1, nullptr);
    g_ApplicationGlobals.sound_on = saved;
    sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1u, sent[0].word(20));
    standin_viewwindow_reset();
}

TEST_F(SystemEvents, MissionSinksShareOneChainEntry) {
    subscribe(1, "MissionCompleted");
    subscribe(2, "FlightSegmentReadyForGrading");
    const uint32_t statuses[] = {2, 3, 4, 5};
    for (uint32_t status : statuses) chain_execute(39, 0x2C0002, const_cast<uint32_t*>(&status));
    GUID segment = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    chain_execute(39, 0x2C000A, &segment);
    auto sent = take_sent();
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}),
              (std::vector<uint32_t>{sent[0].word(20), sent[1].word(20), sent[2].word(20)}));
    EXPECT_EQ(40u, sent[3].bytes.size());
    EXPECT_EQ(52u, sent[3].word(8));
    EXPECT_EQ(2u, sent[3].word(16));
    EXPECT_EQ(0, std::memcmp(&segment, sent[3].bytes.data() + 24, 16));

    unsubscribe(1);
    chain_execute(39, 0x2C0002, const_cast<uint32_t*>(&statuses[0]));
    chain_execute(39, 0x2C000A, &segment);
    sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(52u, sent[0].word(8));
}

TEST_F(SystemEvents, CustomMissionActionCarriesItsGuidWordAndText) {
    subscribe(3, "CustomMissionActionExecuted");
    CustomMissionAction action{{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}, 77, "open %s the gate"};
    chain_execute(39, 0x2C0005, &action);
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    const size_t n = std::strlen(action.text);
    EXPECT_EQ(45u + n, sent[0].bytes.size());
    EXPECT_EQ(14u, sent[0].word(8));
    EXPECT_EQ(0, std::memcmp(&action.guid, sent[0].bytes.data() + 24, 16));
    EXPECT_EQ(77u, sent[0].word(40));
    EXPECT_EQ(action.text, text_at(sent[0], 44));
}

TEST_F(SystemEvents, SimulatorEventsBlockOnlyWhereTheMessageHonoursIt) {
    subscribe(1, "Paused", 1);
    subscribe(2, "WeaponFired", 1);
    chain_execute(16, 56, nullptr);
    WeaponEventRecord weapon{"Missile", "Launcher", 8, 12, 16, 20.5, 28.5, 36.5, 44};
    chain_execute(16, 357, &weapon);
    chain_execute(16, 358, &weapon);  // not subscribed
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(4u, sent[0].word(8));
    EXPECT_EQ(1u, sent[0].word(24));
    const Sent& w = sent[1];
    EXPECT_EQ(592u, w.bytes.size());
    EXPECT_EQ(35u, w.word(8));
    EXPECT_EQ("Missile", text_at(w, 28));
    EXPECT_EQ("Launcher", text_at(w, 288));
    EXPECT_EQ((std::vector<uint32_t>{8, 12, 16, 44, 1}),
              (std::vector<uint32_t>{w.word(548), w.word(552), w.word(556), w.word(584), w.word(588)}));
    EXPECT_EQ(36.5, double_at(w, 560));
    EXPECT_EQ(20.5, double_at(w, 568));
    EXPECT_EQ(28.5, double_at(w, 576));
    EXPECT_EQ(std::vector<int32_t>{0}, s.blocked);  // only the pause
}

TEST_F(SystemEvents, LongTextsAreCutToTheirFields) {
    subscribe(1, "CountermeasureFired");
    const std::string long_text(400, 'c');
    CountermeasureEventRecord record{long_text.c_str(), 4, 8, 12.0, 20.0, 28.0};
    chain_execute(16, 359, &record);
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(324u, sent[0].bytes.size());
    EXPECT_EQ(std::string(259, 'c'), text_at(sent[0], 28));
    EXPECT_EQ(4u, sent[0].word(288));
    EXPECT_EQ(28.0, double_at(sent[0], 296));
    EXPECT_EQ(12.0, double_at(sent[0], 304));
}

TEST_F(SystemEvents, WeatherModeIsMappedOntoThreeModes) {
    subscribe(1, "WeatherModeChanged");
    const uint32_t modes[] = {0, 2, 4, 7};
    for (const uint32_t& mode : modes) chain_execute(16, 312, const_cast<uint32_t*>(&mode));
    const auto sent = take_sent();
    ASSERT_EQ(4u, sent.size());
    std::vector<uint32_t> data;
    for (const Sent& m : sent) data.push_back(m.word(20));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 2}), data);
    EXPECT_EQ(17u, sent[0].word(8));
    EXPECT_EQ(28u, sent[0].bytes.size());
}

TEST_F(SystemEvents, PlaybackAndRecorderStatesAndDiagramsHonourTheBlock) {
    subscribe(1, "PlaybackStateChanged", 1);
    subscribe(2, "RecorderStateChanged", 1);
    subscribe(3, "FlightAnalysisDiagramsGenerated");
    const uint32_t recording = 1, other = 3;
    // The recording module announces the playback it starts (state 2) and names its file.
    const RecordFileSettings settings{};
    standin_recording_file_add("C:\\Videos\\approach", "", "", "", 0, 0, 0, nullptr, nullptr);  // no file: scripted
    demo_start_playback("C:\\Videos\\approach", &settings);
    chain_execute(16, 361, const_cast<uint32_t*>(&other));
    standin_recording_reset();
    chain_execute(16, 368, const_cast<uint32_t*>(&recording));
    chain_execute(16, 368, const_cast<uint32_t*>(&other));
    uint8_t diagrams = 0xA5;
    chain_execute(16, 608, &diagrams);
    const auto sent = take_sent();
    ASSERT_EQ(5u, sent.size());
    EXPECT_EQ(292u, sent[0].bytes.size());
    EXPECT_EQ(59u, sent[0].word(8));
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), (std::vector<uint32_t>{sent[0].word(28), sent[1].word(28)}));
    EXPECT_EQ("C:\\Videos\\approach.qvr", text_at(sent[0], 32));
    EXPECT_EQ(32u, sent[2].bytes.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), (std::vector<uint32_t>{sent[2].word(28), sent[3].word(28)}));
    EXPECT_EQ(29u, sent[4].bytes.size());
    EXPECT_EQ(0xA5, sent[4].bytes[28]);
    EXPECT_EQ(4u, s.blocked.size());  // flags 1 on the first two sinks only
}

TEST_F(SystemEvents, FlightLoadedNamesTheFileWithItsTypesExtension) {
    subscribe(1, "FlightLoaded");
    FlightFileEvent bare{39, "C:\\Flights\\Evening"};
    FlightFileEvent dotted{39, "C:\\Flights\\Evening.sav"};
    FlightFileEvent untyped{0, "C:\\Flights\\Plain"};
    chain_execute(16, 40, &bare);
    chain_execute(16, 40, &dotted);
    chain_execute(16, 40, &untyped);
    const auto sent = take_sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(288u, sent[0].bytes.size());
    EXPECT_EQ(6u, sent[0].word(8));
    EXPECT_EQ(0u, sent[0].word(12));  // group id 0
    EXPECT_EQ("C:\\Flights\\Evening.flt", text_at(sent[0], 24));
    EXPECT_EQ("C:\\Flights\\Evening.sav", text_at(sent[1], 24));
    EXPECT_EQ("C:\\Flights\\Plain", text_at(sent[2], 24));  // no extension to add
}

TEST_F(SystemEvents, SaveCreatedAiRegistersTheCreatedObjectsOfSubscribersOnLoadAndSave) {
    const std::string settings = folder_ + "settings.cfg";
    FlightFileEvent flight{39, "x"};
    const char* values[] = {"1", "0"};
    std::vector<size_t> registered;
    for (const char* value : values) {
        ASSERT_TRUE(test_support::write_file(settings, std::string("[VelaLink]\r\nSaveCreatedAi=") + value + "\r\n"));
        platform::settings_file_path_set(settings.c_str());
        s.serialized.clear();
        chain_execute(16, 40, &flight);  // no subscription yet: nothing
        subscribe(1, "FlightLoaded");
        subscribe(2, "FlightSaved");
        chain_execute(16, 40, &flight);
        chain_execute(16, 38, &flight);
        unsubscribe(1);
        unsubscribe(2);
        registered.push_back(s.serialized.size());
    }
    platform::settings_file_path_set(nullptr);
    EXPECT_EQ((std::vector<size_t>{2, 0}), registered);
}

TEST_F(SystemEvents, AircraftAndFlightPlanFilesAreQualifiedOrGivenTheirExtension) {
    subscribe(1, "AircraftLoaded");
    subscribe(2, "FlightPlanActivated");
    chain_execute(16, 44, const_cast<char*>("C:\\Craft\\glider"));
    std::vector<char> plan(392 + 260, 0);
    std::strcpy(plan.data() + 392, "C:\\Plans\\north");
    chain_execute(16, 288, plan.data());
    std::memset(plan.data() + 392, 'p', 260);  // a path without its end
    chain_execute(16, 288, plan.data());
    chain_execute(16, 288, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("C:\\Craft\\glider.air", text_at(sent[0], 24));
    EXPECT_EQ(1u, sent[0].word(16));
    EXPECT_EQ("C:\\Plans\\north.pln", text_at(sent[1], 24));
    EXPECT_EQ(2u, sent[1].word(16));
}

TEST_F(SystemEvents, SentEventsAreTracedAtTheVerboseLevel) {
    subscribe(42, "1sec");
    subscribe(43, "Frame");
    subscribe(44, "Crashed");
    trace_level = TRACE_LEVEL_VERBOSE;
    chain_execute(3, 0, nullptr);
    chain_execute(1, 0, nullptr);
    chain_execute(16, 129, nullptr);
    trace_level = TRACE_LEVEL_NORMAL;
    chain_execute(3, 0, nullptr);
    trace_level = TRACE_LEVEL_OFF;
    EXPECT_NE(std::string::npos, g.trace.find("Event: 42"));
    EXPECT_NE(std::string::npos, g.trace.find("EventFrame: 43  "));
    EXPECT_NE(std::string::npos, g.trace.find("Event: 44"));
    EXPECT_EQ(g.trace.find("Event: 42"), g.trace.rfind("Event: 42"));  // not at the normal level
}

TEST_F(SystemEvents, EndedSessionLeavesEveryChain) {
    open(2, 1);
    subscribe(1, "Frame", 0, 2);
    subscribe(2, "FlightLoaded", 0, 2);
    subscribe(3, "RaceLap", 0, 2);
    subscribe(1, "Frame");  // the other session's own sink
    close(2);
    take_sent();
    chain_execute(1, 0, nullptr);
    FlightFileEvent flight{39, "x"};
    chain_execute(16, 40, &flight);
    chain_execute(39, 0x2C0009, nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, sent[0].connection);
}

}  // namespace
