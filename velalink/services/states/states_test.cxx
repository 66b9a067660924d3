#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "standins/scenario/control.h"
#include "velalink/services/states/sim_running.hxx"
#include "velalink/services/states/system_state_toggle.hxx"
#include "velalink/services/states/system_states.hxx"
#include "velalink/services/sysevents/test_support/session_fixture.hxx"

namespace {

using namespace velalink;
using dispatch_test::Message;
using dispatch_test::Sent;

constexpr uint32_t kRequestState = 0xF0000035, kSetState = 0xF0000036;

class SystemStates : public sysevents_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        install(system_states_fill);
        open(1, 0);
    }
    void request(uint32_t request_id, const std::string& name) {
        dispatch(1, Message(276, 2, kRequestState, 5).put(16, request_id).text(20, name));
    }
    void set(const std::string& name, uint32_t integer, uint32_t connection = 1) {
        Message m(540, 2, kSetState, 6);
        m.put(16 + 0, uint8_t{0}).text(16, name).put(272, integer).put(276, 1.5f).text(280, "text");
        dispatch(connection, m);
    }
};

TEST_F(SystemStates, NamesAreFoundInAnyCaseAndAnsweredInReply15) {
    sim_running_stop();
    request(21, "sim");
    request(22, "ATC");
    request(23, "NoSuchState");
    EXPECT_EQ(std::vector<std::string>{"7/5/2"}, exceptions());
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(284u, sent[0].bytes.size());
    EXPECT_EQ(15u, sent[0].word(8));
    EXPECT_EQ(21u, sent[0].word(12));
    EXPECT_EQ(0u, sent[0].word(16));
    EXPECT_EQ(22u, sent[1].word(12));
}

TEST_F(SystemStates, FlightLoadedAnswersOnlyWithAFlight) {
    standin_scenario_set_file(0, "");
    request(1, "FlightLoaded");
    EXPECT_TRUE(exceptions().empty());
    EXPECT_TRUE(take_sent().empty());
    standin_scenario_set_file(39, "C:\\Flights\\Dawn");
    request(2, "FlightLoaded");
    standin_scenario_set_file(0, "");
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_STREQ("C:\\Flights\\Dawn.flt", reinterpret_cast<const char*>(sent[0].bytes.data() + 24));
}

bool north_plan(char* out, uint32_t size) {
    strncpy(out, "C:\\Plans\\north", size - 1);
    return true;
}

TEST_F(SystemStates, FlightPlanAnswersAlsoWithoutAPlan) {
    request(1, "FlightPlan");
    system_state_flight_plan_source_set(north_plan);
    request(2, "flightplan");
    system_state_flight_plan_source_set(nullptr);
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_STREQ("", reinterpret_cast<const char*>(sent[0].bytes.data() + 24));
    EXPECT_STREQ("C:\\Plans\\north.pln", reinterpret_cast<const char*>(sent[1].bytes.data() + 24));
}

TEST_F(SystemStates, OnlyAtcAndDialogModeCanBeSet) {
    set("AircraftLoaded", 1);
    set("NoSuchState", 1);
    set("ATC", 1);
    request(3, "ATC");
    EXPECT_EQ((std::vector<std::string>{"25/6/1", "7/6/1"}), exceptions());
    const auto sent = take_sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].word(16));  // ATC reads back 0
    EXPECT_FALSE(system_state_dialog_mode_held(0));
    set("DialogMode", 1);
    EXPECT_TRUE(system_state_dialog_mode_held(0));
    close(1);
    EXPECT_FALSE(system_state_dialog_mode_held(0));
    EXPECT_EQ(0u, SystemStateToggle<DialogMode>::on_count());
}

// A switch that records what the toggles apply.
struct Lamp {};
bool g_lamp = false;
std::vector<bool> g_applied;
class LampToggle : public SystemStateToggle<Lamp> {
public:
    LampToggle() { Create(); }
    ~LampToggle() override { Release(); }
    void SetState(bool value) override {
        g_lamp = value;
        g_applied.push_back(value);
    }
    bool GetState() override { return g_lamp; }
};

TEST(SystemStateToggles, TheStateStaysOnWhileAnySessionHoldsItOn) {
    g_lamp = true;
    auto first = std::make_unique<LampToggle>();  // a new session leaves the state
    auto second = std::make_unique<LampToggle>();
    first->Set(true);
    second->Set(true);
    first->Set(true);  // already held
    first->Set(false);
    EXPECT_TRUE(g_lamp);
    EXPECT_EQ(1u, SystemStateToggle<Lamp>::on_count());
    EXPECT_EQ(1u, SystemStateToggle<Lamp>::off_count());
    second.reset();
    EXPECT_FALSE(g_lamp);
    first.reset();
    EXPECT_EQ((std::vector<bool>{false, true, false}), g_applied);
    EXPECT_EQ(0u, SystemStateToggle<Lamp>::on_count() + SystemStateToggle<Lamp>::off_count());
}

// The tracker's announcements on the simulator-event and sim-state chains.
std::vector<std::string> g_announced;
void APPFRAME_CALL on_sim_event(unsigned code, void*) {
    if (code == kSimEventSimStart || code == kSimEventSimStop) g_announced.push_back("16:" + std::to_string(code));
}
void APPFRAME_CALL on_sim_state(unsigned code, void*) { g_announced.push_back("41:" + std::to_string(code)); }

class SimTracker : public testing::Test {
protected:
    void SetUp() override {
        sysevents_test::chains_ready();
        SessionMethods methods;
        system_states_fill(methods);  // installs the tracker once
        ASSERT_TRUE(sim_running_installed());
        sim_running_stop();
        chain_insert(16, on_sim_event);
        chain_insert(kChainSimState, on_sim_state);
        g_announced.clear();
    }
    void TearDown() override {
        chain_delete(16, on_sim_event);
        chain_delete(kChainSimState, on_sim_state);
        sim_running_stop();
    }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) chain_execute(1, 0, nullptr);
    }
};

TEST_F(SimTracker, RunsOnTheThirteenthQuietTickAndStopsAtAnInterruption) {
    ticks(12);
    EXPECT_EQ(0u, sim_running_get());
    ticks(1);
    EXPECT_EQ(1u, sim_running_get());
    ticks(5);
    EXPECT_EQ((std::vector<std::string>{"16:34", "41:1"}), g_announced);
    chain_execute(16, 129, nullptr);
    EXPECT_EQ(0u, sim_running_get());
    chain_execute(7, 0, nullptr);  // already stopped: no second announcement
    EXPECT_EQ((std::vector<std::string>{"16:34", "41:1", "16:35", "41:0"}), g_announced);
}

TEST_F(SimTracker, HoldingConditionsKeepItStopped) {
    chain_execute(16, 32, nullptr);
    ticks(30);
    EXPECT_EQ(0u, sim_running_get());
    chain_execute(16, 33, nullptr);
    ticks(12);
    EXPECT_EQ(0u, sim_running_get());  // the count started again
    ticks(1);
    EXPECT_EQ(1u, sim_running_get());
    uint32_t playing = 2;
    chain_execute(16, 361, &playing);
    ticks(20);
    EXPECT_EQ(0u, sim_running_get());
    uint32_t stopped = 0;
    chain_execute(16, 361, &stopped);
    chain_execute(16, 100, nullptr);  // not a listed code: the count goes on
    ticks(13);
    EXPECT_EQ(1u, sim_running_get());
}

}  // namespace
