// The requested simulation rate: the rate events and the "SIMULATION RATE" global datum move it by powers of two
// within a quarter and 128 times real time, and the frame events' code follows.
#include <gtest/gtest.h>

#include <cmath>

#include "standins/globaldata/control.h"
#include "standins/simscheduler/control.h"
#include "standins/support/control_events.hxx"

namespace {

using namespace standin::controls;

class SimulationRate : public ::testing::Test {
protected:
    void TearDown() override { standin_simscheduler_set_rate(1.0); }
};

TEST_F(SimulationRate, TheEventsMoveItByPowersOfTwoWithinItsLimits) {
    const struct {
        DWORD event, data;
        double rate;
    } steps[] = {{kSimRateIncrease, 0, 2.0},   {kSimRateIncrease, 0, 4.0},      {kSimRateDecrease, 0, 2.0},
                 {kSimRate, 0, 1.0},           {kSimRateDecrease, 0, 0.5},      {kSimRateDecrease, 0, 0.25},
                 {kSimRateDecrease, 0, 0.25},  {kSimRateSet, 32768, 128.0},     {kSimRateIncrease, 0, 128.0},
                 {kSimRateSet, 300, 1.0},      {kSimRateSet, 400, 2.0},         {kSimRateSet, 0, 0.25},
                 {kSimRateSet, 0xFFFFFFFF, 128.0}, {kSimRateSet, 1024, 4.0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << s.event << " " << std::dec << s.data);
        ASSERT_TRUE(standin_simscheduler_rate_event(s.event, s.data));
        EXPECT_EQ(s.rate, standin_simscheduler_rate());
        EXPECT_EQ(static_cast<DWORD>(s.rate * 256), SimScheduler_GetRequestedSimSpeed());
    }
    EXPECT_FALSE(standin_simscheduler_rate_event(kThrottleFull, 0));
    EXPECT_EQ(4.0, standin_simscheduler_rate());
}

TEST_F(SimulationRate, TheGlobalDatumReadsAndRequestsIt) {
    constexpr int kNumber = 50;
    double rate = 0;
    ASSERT_EQ(0, main_global_data_get(STANDIN_GLOBDATA_SIMULATION_RATE, kNumber, &rate));
    EXPECT_EQ(1.0, rate);
    const struct {
        double written;
        int result;
        double reads;
    } cases[] = {{3.0, 0, 4.0}, {0.25, 0, 0.25}, {128.0, 0, 128.0}, {0.2, 1, 128.0}, {129.0, 1, 128.0},
                 {NAN, 1, 128.0}, {1.4, 0, 1.0}, {1.5, 0, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.result, main_global_data_set(STANDIN_GLOBDATA_SIMULATION_RATE, kNumber, c.written, 0));
        ASSERT_EQ(0, main_global_data_get(STANDIN_GLOBDATA_SIMULATION_RATE, kNumber, &rate));
        EXPECT_EQ(c.reads, rate);
    }
    ASSERT_TRUE(standin_simscheduler_rate_event(kSimRateDecrease, 0));
    ASSERT_EQ(0, main_global_data_get(STANDIN_GLOBDATA_SIMULATION_RATE, kNumber, &rate));
    EXPECT_EQ(1.0, rate);
}

}  // namespace
