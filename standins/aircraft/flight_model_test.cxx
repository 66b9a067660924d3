// The flight model's arithmetic: the speed the aircraft settles at (throttle, flaps' drag, engine, airspeed
// hold), the stall and its sink, and the altitude and heading holds reaching their settings within their rates.
#include <gtest/gtest.h>

#include <cmath>

#include "standins/aircraft/flight_model.hxx"

namespace {

using namespace standin::flight_model;

State level(double knots, double heading = 270.0) {
    State s;
    s.latitude = 52.0, s.altitude_feet = 5000.0, s.heading = heading, s.true_airspeed = knots;
    return s;
}

Controls centred(double throttle) { return Controls{throttle, 0.0, 0.0, 0.0, false, false}; }

void fly_for(State& s, const Controls& c, double seconds) {
    for (int step = 0; step < seconds * 30; ++step) fly(s, c, 1.0 / 30.0, false);
}

TEST(FlightModel, TheSpeedItSettlesAtFollowsThrottleFlapsEngineAndTheAirspeedHold) {
    struct Case {
        double throttle, flaps;
        bool engine;
        bool hold;
        double target, settles;
    } cases[] = {
        {0.75, 0.0, true, false, 0, 120.0},       // the cruise
        {0.75, 1.0, true, false, 0, 105.0},       // full flaps: 15 knots of drag
        {0.0, 1.0, true, false, 0, 45.0},         // closed, full flaps
        {1.0, 1.0 / 3, true, false, 0, 135.0},    // open, the first position
        {0.75, 0.0, false, false, 0, 0.0},        // no engine, no thrust
        {0.2, 0.0, true, true, 100.0, 100.0},     // the hold's speed, whatever the throttle
        {0.2, 0.0, true, true, 200.0, 140.0},     // within what the engine gives
        {0.9, 0.0, true, true, 10.0, 60.0},
        {0.9, 1.0, true, true, 130.0, 125.0},
        {0.9, 0.0, false, true, 100.0, 0.0},      // a hold without an engine holds nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.throttle << " " << k.flaps << " " << k.engine << " " << k.target);
        State s = level(120.0);
        Controls c = centred(k.throttle);
        c.flaps = k.flaps, c.engine_running = k.engine;
        c.holds.airspeed = k.hold, c.holds.airspeed_knots = k.target;
        fly_for(s, c, 200.0);
        EXPECT_NEAR(k.settles, s.true_airspeed, 1e-3);
    }
}

TEST(FlightModel, BelowItsStallSpeedTheAircraftSinksByTheLiftItLacks) {
    struct Case {
        double knots, flaps;
        bool stalled;
        double sink;  // feet a second
    } cases[] = {
        {60.0, 0.0, false, 0.0}, {50.0, 0.0, false, 0.0}, {45.0, 0.0, true, 40.0 * (1 - 0.81)},
        {45.0, 1.0, false, 0.0}, {38.0, 0.5, true, 40.0 * (1 - (38.0 / 44) * (38.0 / 44))},
        {0.0, 0.0, true, 40.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.knots << " knots, flaps " << k.flaps);
        State s = level(k.knots);
        Controls c = centred(0.0);
        c.flaps = k.flaps;
        c.engine_running = false;  // no speed gained in the step
        EXPECT_EQ(k.stalled, stalls(s, c, false));
        EXPECT_FALSE(stalls(s, c, true));  // never on the ground
        fly(s, c, 1e-6, false);
        EXPECT_NEAR(-k.sink, s.vertical_speed, 1e-3);
    }
}

TEST(FlightModel, TheAltitudeHoldClimbsOrDescendsToItsSettingWithinItsRate) {
    for (double target : {5500.0, 4200.0, 5020.0}) {
        SCOPED_TRACE(target);
        State s = level(120.0);
        Controls c = centred(0.75);
        c.elevator = 1.0;  // the hold flies in its place
        c.holds.altitude = true, c.holds.altitude_feet = target;
        double fastest = 0.0;
        for (int step = 0; step < 180 * 30; ++step) {
            fly(s, c, 1.0 / 30.0, false);
            fastest = std::fmax(fastest, std::fabs(s.vertical_speed));
        }
        EXPECT_NEAR(target, s.altitude_feet, 1.0);
        EXPECT_NEAR(0.0, s.vertical_speed, 0.5);
        EXPECT_LE(fastest, 1000.0 / 60.0 + 0.1);
    }
}

TEST(FlightModel, TheHeadingHoldTurnsTheShortWayToItsSettingWithinItsBank) {
    struct Case {
        double target;
        int first_turn;  // +1 right, -1 left
    } cases[] = {{0.0, +1}, {180.0, -1}, {275.0, +1}, {100.0, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        State s = level(120.0);
        Controls c = centred(0.75);
        c.aileron = -1.0;  // the hold flies in its place
        c.holds.heading = true, c.holds.heading_degrees = k.target;
        fly(s, c, 1.0, false);
        EXPECT_EQ(k.first_turn, s.bank > 0 ? 1 : -1);
        double steepest = 0.0;
        for (int step = 0; step < 120 * 30; ++step) {
            fly(s, c, 1.0 / 30.0, false);
            steepest = std::fmax(steepest, std::fabs(s.bank));
        }
        EXPECT_NEAR(0.0, std::remainder(s.heading - k.target, 360.0), 0.5);
        EXPECT_LE(steepest, 25.0 + 1e-9);
        EXPECT_NEAR(0.0, s.bank, 0.5);
    }
}

}  // namespace
