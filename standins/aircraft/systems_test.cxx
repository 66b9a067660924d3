// An aircraft's systems: the flaps' and the autopilot's events, the settings and the fuel read and written in any
// unit of their kind, the fuel the engine burns and the engine that stops without it, the flaps that run to their
// handle, and the holds the autopilot's master engages.
#include <gtest/gtest.h>

#include <cmath>

#include "standins/aircraft/systems.hxx"
#include "standins/support/control_events.hxx"

namespace {

using namespace standin::systems;
namespace events = standin::controls;

constexpr int kNumber = 50, kPercent = 52, kFeet = 1, kMetres = 0, kDegrees = 65, kKnots = 85, kGallons = 160,
              kLitres = 161;

double read(const Systems& s, DWORD variable, int units, int index = 0) {
    double value = NAN;
    EXPECT_TRUE(s.read(variable, units, index, &value)) << variable << " in " << units;
    return value;
}

TEST(Systems, TheFlapsAndAutopilotEventsSetTheirSystems) {
    struct Case {
        uint32_t event;
        DWORD data;
        DWORD variable;
        int units;
        double reads;
    } cases[] = {
        {events::kFlapsSet, 0, kFlapsIndex, kNumber, 0},
        {events::kFlapsSet, 5461, kFlapsIndex, kNumber, 1},
        {events::kFlapsSet, 16383, kFlapsPercent, kPercent, 100},
        {events::kFlapsSet, static_cast<DWORD>(-500), kFlapsIndex, kNumber, 0},
        {events::kFlapsSet, 99999, kFlapsIndex, kNumber, 3},
        {events::kApAltHold, 0, kAltitudeLock, kNumber, 1},  // a toggle, from off
        {events::kApAltVarSet, 3000, kAltitudeLockVar, kFeet, 3000},
        {events::kApAltVarIncrease, 0, kAltitudeLockVar, kFeet, 5100},
        {events::kApAltVarDecrease, 0, kAltitudeLockVar, kFeet, 4900},
        {events::kApHdgHoldOn, 0, kHeadingLock, kNumber, 1},
        {events::kHeadingBugSet, 370, kHeadingLockDir, kDegrees, 10},
        {events::kHeadingBugIncrease, 0, kHeadingLockDir, kDegrees, 271},
        {events::kApAirspeedOn, 0, kAirspeedHold, kNumber, 1},
        {events::kApSpdVarSet, 95, kAirspeedHoldVar, kKnots, 95},
        {events::kApSpdVarDecrease, 0, kAirspeedHoldVar, kKnots, 119},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.event << std::dec << " " << k.data);
        Systems s = airborne();  // settings 5000 feet, 270 degrees, 120 knots
        EXPECT_TRUE(s.act(k.event, k.data));
        EXPECT_NEAR(k.reads, read(s, k.variable, k.units), 1e-9);
    }
    Systems s;
    s.heading_target = 0.0;
    s.act(events::kHeadingBugDecrease, 0);
    EXPECT_DOUBLE_EQ(359.0, read(s, kHeadingLockDir, kDegrees));
}

TEST(Systems, SettingsAndFuelReadAndWriteInAnyUnitOfTheirKindWithinTheirRanges) {
    struct Case {
        DWORD variable;
        int units;
        double written;
        int result;
        int read_units;
        double reads;  // what the variable reads after the write (refused: as before)
    } cases[] = {
        {kAltitudeLockVar, kMetres, 1000.0, 0, kFeet, 1000.0 / 0.3048},
        {kAltitudeLockVar, kFeet, 200000.0, 1, kFeet, 5000.0},
        {kAltitudeLockVar, kNumber, 10.0, 1, kFeet, 5000.0},  // not a length
        {kHeadingLockDir, kDegrees, -90.0, 0, kDegrees, 270.0},
        {kAirspeedHoldVar, kKnots, -1.0, 1, kKnots, 120.0},
        {kFuelLeft, kGallons, 10.0, 0, kLitres, 37.85411784},
        {kFuelRight, kLitres, 3.785411784, 0, kGallons, 1.0},
        {kFuelLeft, kGallons, 26.5, 1, kGallons, 26.0},
        {kFuelLeft, kGallons, NAN, 1, kGallons, 26.0},
        {kFuelTotal, kGallons, 10.0, 1, kGallons, 52.0},
        {kFuelLeftCapacity, kGallons, 10.0, 1, kGallons, 26.0},
        {kFuelTotalCapacity, kGallons, 10.0, 1, kGallons, 52.0},
        {kStallWarning, kNumber, 1.0, 1, kNumber, 0.0},
        {kFlapsLeft, kPercent, 50.0, 1, kPercent, 0.0},
        {kCombustion, kNumber, 0.0, 1, kNumber, 1.0},
        {kAltitudeLock, kNumber, 2.0, 0, kNumber, 1.0},
        {kEngineRpm, kNumber, 1234.0, 0, kNumber, 1234.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.variable << " " << k.written);
        Systems s = airborne();
        EXPECT_EQ(k.result, s.write(k.variable, k.units, 0, k.written));
        EXPECT_NEAR(k.reads, read(s, k.variable, k.read_units), 1e-9);
    }
    Systems s;
    double value = 0;
    EXPECT_FALSE(s.read(kFuelLeft, kNumber, 0, &value));  // a volume, not a number
    EXPECT_FALSE(s.read(kEngineRpm, kPercent, 0, &value));  // the RPM only as a number
    EXPECT_EQ(-1, s.write(kEngineRpm, kNumber, 2, 1.0));     // another engine's: not the systems'
}

TEST(Systems, TheEngineBurnsFuelByItsThrottleFromBothTanksAndStopsWithoutIt) {
    struct Case {
        double throttle, left, right, seconds;
        double left_after, right_after;
        bool runs;
    } cases[] = {
        {1.0, 26.0, 26.0, 3600.0, 20.0, 20.0, true},   // 12 gallons an hour open
        {0.0, 26.0, 26.0, 3600.0, 25.0, 25.0, true},   // 2 closed
        {0.5, 0.0, 10.0, 3600.0, 0.0, 3.0, true},      // 7 at half, all from the tank that holds fuel
        {1.0, 1.0, 10.0, 3600.0, 0.0, 0.0, true},      // what one lacks the other gives
        {1.0, 1.0, 4.0, 3600.0, 0.0, 0.0, true},       // both run dry within the step
        {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.throttle << " " << k.left << " " << k.right);
        Systems s;
        s.throttle = k.throttle, s.fuel[0] = k.left, s.fuel[1] = k.right;
        s.run(k.seconds, true);
        EXPECT_NEAR(k.left_after, s.fuel[0], 1e-9);
        EXPECT_NEAR(k.right_after, s.fuel[1], 1e-9);
        EXPECT_EQ(k.runs, s.combustion);
    }
    // Out of fuel the engine stops: combustion ends, the RPM runs down to 0 (a written one too), and the flight
    // has no thrust; fuel again and it runs.
    Systems s = airborne();
    s.fuel[0] = 0.0, s.fuel[1] = 0.001;
    s.write(kEngineRpm, kNumber, 1, 2000.0);
    for (int step = 0; step < 30 * 20; ++step) s.run(1.0 / 30.0, true);
    EXPECT_EQ(0.0, read(s, kCombustion, kNumber));
    EXPECT_NEAR(0.0, read(s, kEngineRpm, kNumber, 0), 1e-3);
    EXPECT_NEAR(0.0, read(s, kEngineRpm, kNumber, 1), 1e-3);
    EXPECT_FALSE(s.controls().engine_running);
    s.fuel[1] = 5.0;
    for (int step = 0; step < 30 * 20; ++step) s.run(1.0 / 30.0, true);
    EXPECT_NEAR(1975.0, read(s, kEngineRpm, kNumber, 0), 1e-3);
    // It never runs crashed, fuel or not.
    s.run(1.0, false);
    EXPECT_FALSE(s.combustion);
}

TEST(Systems, TheFlapsRunToTheirHandleAndTheMasterEngagesTheHolds) {
    Systems s;
    s.act(standin::controls::kFlapsDown, 0);
    for (int step = 0; step < 60; ++step) s.run(1.0 / 30.0, true);  // 2 seconds: half their travel
    EXPECT_NEAR(50.0, read(s, kFlapsLeft, kPercent), 1e-9);
    EXPECT_NEAR(0.5, s.controls().flaps, 1e-9);
    s.act(standin::controls::kFlapsDecrease, 0);  // to two thirds: they go on to it and stop
    for (int step = 0; step < 60; ++step) s.run(1.0 / 30.0, true);
    EXPECT_NEAR(200.0 / 3, read(s, kFlapsRight, kPercent), 1e-9);

    s.altitude_hold = s.heading_hold = s.airspeed_hold = true;
    EXPECT_FALSE(s.controls().holds.altitude || s.controls().holds.heading || s.controls().holds.airspeed);
    s.act(standin::controls::kApMasterOn, 0);
    s.heading_hold = false;
    const auto holds = s.controls().holds;
    EXPECT_TRUE(holds.altitude && holds.airspeed && !holds.heading);
}

}  // namespace
