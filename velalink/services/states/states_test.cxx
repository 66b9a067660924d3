#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "appframe/main_window.h"
#include "modules/scenario.h"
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

TEST_F(SystemStates, FlightLoadedAnswersWithAnEmptyNameWithoutAFlight) {
    standin_scenario_set_file(0, "");
    request(1, "FlightLoaded");
    standin_scenario_set_file(39, "C:\\Flights\\Dawn");
    request(2, "FlightLoaded");
    standin_scenario_set_file(0, "");
    EXPECT_TRUE(exceptions().empty());
    const auto sent = take_sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(1u, sent[0].word(12));
    EXPECT_STREQ("", reinterpret_cast<const char*>(sent[0].bytes.data() + 24));
    EXPECT_EQ(2u, sent[1].word(12));
    EXPECT_STREQ("C:\\Flights\\Dawn.flt", reinterpret_cast<const char*>(sent[1].bytes.data() + 24));
}

// A plan as the ATC module hands them out: counted, named by the path it was loaded from.
class NamedPlan final : public IATCFlightPlan {
public:
    explicit NamedPlan(const char* name) : name_(name) {}
    HRESULT __stdcall QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ++references; }
    ULONG __stdcall Release() override { return --references; }
    DWORD __stdcall Load(const char*) override { return 1; }
    const char* __stdcall Name() override { return name_; }
    ULONG references = 1;

private:
    const char* name_;
};

TEST_F(SystemStates, FlightPlanNamesTheScenarioModulesActivePlanWithItsExtension) {
    request(1, "FlightPlan");
    NamedPlan north("C:\\Plans\\north");
    set_active_flight_plan(&north);
    request(2, "flightplan");
    EXPECT_EQ(2u, north.references) << "the state's reference to the plan is dropped";
    const std::string too_long(300, 'p');
    NamedPlan long_name(too_long.c_str());
    set_active_flight_plan(&long_name);
    request(3, "FlightPlan");
    set_active_flight_plan(nullptr);
    request(4, "FlightPlan");
    EXPECT_EQ(1u, north.references);
    EXPECT_EQ(1u, long_name.references);
    const auto sent = take_sent();
    ASSERT_EQ(4u, sent.size());
    EXPECT_STREQ("", reinterpret_cast<const char*>(sent[0].bytes.data() + 24));
    EXPECT_STREQ("C:\\Plans\\north.pln", reinterpret_cast<const char*>(sent[1].bytes.data() + 24));
    EXPECT_STREQ("", reinterpret_cast<const char*>(sent[2].bytes.data() + 24)) << "a path that does not fit";
    EXPECT_STREQ("", reinterpret_cast<const char*>(sent[3].bytes.data() + 24));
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

// The states of sessions on connections 1 and 2 against a real main window.
class DialogModeStates : public SystemStates {
protected:
    void SetUp() override {
        SystemStates::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = GetMainWindowProc();
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QVWXMAIN";
        ASSERT_NE(0, RegisterClassA(&wc));
        window_ = CreateWindowExA(0, "QVWXMAIN", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, window_);
        ASSERT_NE(nullptr, GetMainWindow());
        open(2, 1);
    }
    void TearDown() override {
        close(1);
        close(2);
        EXPECT_EQ(0u, SystemStateToggle<DialogMode>::on_count() + SystemStateToggle<DialogMode>::off_count());
        if (window_) DestroyWindow(window_);
        UnregisterClassA("QVWXMAIN", GetModuleHandleA(nullptr));
        SystemStates::TearDown();
    }
    // The integer of the state as the client on that connection reads it.
    uint32_t read(uint32_t connection, const std::string& name) {
        dispatch(connection, Message(276, 2, kRequestState, 5).put(16, 40u).text(20, name));
        const auto sent = take_sent();
        return sent.size() == 1 ? sent[0].word(16) : 0xDEADu;
    }
    static bool modal() { return GetMainWindow()->IsModal() != FALSE; }
    HWND window_ = nullptr;
};

TEST_F(DialogModeStates, AnotherClientsFirstRequestsLeaveTheHeldModeAlone) {
    set("DialogMode", 1, 1);
    ASSERT_TRUE(modal());
    // Client B's first requests make its toggles: they must not take A's mode away.
    EXPECT_EQ(0u, read(2, "ATC"));
    EXPECT_TRUE(modal());
    EXPECT_EQ(1u, read(2, "DialogMode"));
    EXPECT_EQ(1u, read(1, "DialogMode"));
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(DialogModeStates, TheModeStaysWhileAnyClientHoldsItAndAFreshSessionFindsNoneHeld) {
    set("DialogMode", 1, 1);
    set("DialogMode", 1, 2);
    set("DialogMode", 1, 1);  // already held
    set("DialogMode", 0, 1);  // releases only its own hold
    EXPECT_TRUE(modal());
    EXPECT_EQ(1u, SystemStateToggle<DialogMode>::on_count());
    EXPECT_EQ(1u, SystemStateToggle<DialogMode>::off_count());
    close(2);  // the last hold on goes with its session
    EXPECT_FALSE(modal());
    // A window left modal with nobody holding it is taken out of the mode by a new session.
    GetMainWindow()->SetModal(TRUE);
    open(3, 2);
    EXPECT_EQ(0u, read(3, "DialogMode"));
    EXPECT_FALSE(modal());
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
