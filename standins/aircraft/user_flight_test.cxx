// The user aircraft flown by its controls: the throttle's airspeed and engine speed reached with first-order lags,
// the elevator and the aileron turning pitch and bank within their limits, the climb and the turn that follow,
// the rudder's yaw; the wind carrying it; placed on the ground it stands there.
#include <gtest/gtest.h>

#include <cmath>

#include "standins/aircraft/control.h"
#include "standins/support/control_events.hxx"

namespace {

constexpr DWORD kAirspeedTrue = 104, kPitch = 143, kBank = 144, kHeadingTrue = 146, kVerticalSpeed = 149;
constexpr int kDegrees = 65, kKnots = 85, kFeetPerSecond = 74;
constexpr double kKnot = 1852.0 / 3600.0, kFoot = 0.3048, kGravity = 9.80665, kRadian = 0.017453292519943295;
constexpr DWORD kFull = 16383;

double read(DWORD variable, int units) {
    double value = NAN;
    EXPECT_EQ(0, standin_aircraft_sim_object()->ReadNumber(variable, units, &value, 0)) << variable;
    return value;
}

void fly(double seconds) {
    for (int ms = static_cast<int>(seconds * 1000); ms > 0; ms -= 50) standin_aircraft_flight_advance(50);
}

class UserFlight : public ::testing::Test {
protected:
    void SetUp() override {
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
    }
    void TearDown() override { standin_aircraft_object_reset(); }
};

TEST_F(UserFlight, CentredControlsAtCruiseThrottleFlyTheSteadyClimbingTurn) {
    const double pitch = read(kPitch, kDegrees), bank = read(kBank, kDegrees);
    fly(20.0);
    EXPECT_DOUBLE_EQ(120.0, read(kAirspeedTrue, kKnots));
    EXPECT_NEAR(15.0, read(kVerticalSpeed, kFeetPerSecond), 1e-9);
    EXPECT_NEAR(pitch, read(kPitch, kDegrees), 1e-9);
    EXPECT_NEAR(bank, read(kBank, kDegrees), 1e-9);
    EXPECT_NEAR(270.0 - 30.0, read(kHeadingTrue, kDegrees), 1e-6);  // 1.5 degrees a second to the left
}

TEST_F(UserFlight, TheAirspeedSettlesAtTheThrottlesWithItsLag) {
    const struct {
        DWORD event, data;
        double settles;
    } cases[] = {{standin::controls::kThrottleCut, 0, 60.0},
                 {standin::controls::kThrottleFull, 0, 140.0},
                 {standin::controls::kThrottleSet, kFull / 2 + 1, 60.0 + 80.0 * (kFull / 2 + 1) / kFull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settles);
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
        ASSERT_TRUE(standin_aircraft_user_event(c.event, c.data));
        fly(5.0);  // one time constant
        EXPECT_NEAR(c.settles + (120.0 - c.settles) * std::exp(-1.0), read(kAirspeedTrue, kKnots), 1e-9);
        fly(60.0);
        EXPECT_NEAR(c.settles, read(kAirspeedTrue, kKnots), 1e-3);
        // The pitch held, the climb is the airspeed along it.
        const double climb = read(kAirspeedTrue, kKnots) * kKnot * std::tan(read(kPitch, kDegrees) * kRadian);
        EXPECT_NEAR(climb / kFoot, read(kVerticalSpeed, kFeetPerSecond), 1e-9);
    }
}

TEST_F(UserFlight, TheSurfacesTurnPitchAndBankAtTheirRatesUpToTheirLimits) {
    const double pitch = read(kPitch, kDegrees), bank = read(kBank, kDegrees);
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kElevatorSet, static_cast<DWORD>(-int(kFull))));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kAileronSet, kFull / 2));
    fly(2.0);
    EXPECT_NEAR(pitch - 10.0, read(kPitch, kDegrees), 1e-9);  // nose down: a descent
    EXPECT_LT(read(kVerticalSpeed, kFeetPerSecond), 0.0);
    EXPECT_NEAR(bank + 15.0 * (kFull / 2) / kFull * 2.0, read(kBank, kDegrees), 1e-9);
    fly(20.0);
    EXPECT_DOUBLE_EQ(-25.0, read(kPitch, kDegrees));
    EXPECT_DOUBLE_EQ(60.0, read(kBank, kDegrees));
    // Level again, the right bank turns it right at the coordinated rate.
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kElevatorSet, kFull));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kAileronSet, 0));
    fly(5.0);
    EXPECT_NEAR(0.0, read(kPitch, kDegrees), 1e-9);
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kElevatorSet, 0));
    const double heading = read(kHeadingTrue, kDegrees);
    fly(1.0);
    const double rate = kGravity * std::tan(60.0 * kRadian) / (120.0 * kKnot) / kRadian;
    EXPECT_NEAR(std::fmod(heading + rate, 360.0), read(kHeadingTrue, kDegrees), 1e-6);
    EXPECT_NEAR(0.0, read(kVerticalSpeed, kFeetPerSecond), 1e-9);
}

TEST_F(UserFlight, AWrittenAttitudeHoldsAndFliesItsClimbAndTurn) {
    ISimObject* object = standin_aircraft_sim_object();
    ASSERT_EQ(0, object->WriteNumber(kPitch, kDegrees, 0.0, 0));
    ASSERT_EQ(0, object->WriteNumber(kBank, kDegrees, 0.0, 0));
    EXPECT_DOUBLE_EQ(0.0, read(kVerticalSpeed, kFeetPerSecond));
    const double heading = read(kHeadingTrue, kDegrees);
    fly(3.0);
    EXPECT_NEAR(heading, read(kHeadingTrue, kDegrees), 1e-9);
    EXPECT_DOUBLE_EQ(0.0, read(kPitch, kDegrees));
    // The rudder yaws it beyond the turn of its bank, 3 degrees a second at full travel.
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kRudderSet, static_cast<DWORD>(-int(kFull))));
    fly(2.0);
    EXPECT_NEAR(std::fmod(heading - 6.0 + 360.0, 360.0), read(kHeadingTrue, kDegrees), 1e-9);
    EXPECT_DOUBLE_EQ(0.0, read(kBank, kDegrees));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kRudderSet, 0));
    // A written climb sets the pitch that flies it.
    ASSERT_EQ(0, object->WriteNumber(kVerticalSpeed, kFeetPerSecond, 20.0, 0));
    fly(1.0);
    EXPECT_NEAR(20.0, read(kVerticalSpeed, kFeetPerSecond), 1e-9);
    EXPECT_NEAR(std::atan2(20.0 * kFoot, 120.0 * kKnot) / kRadian, read(kPitch, kDegrees), 1e-9);
}

TEST_F(UserFlight, AfterACrashTheFlightStartsAgainWithItsControlsCentred) {
    constexpr DWORD kAltitude = 141, kThrottle = 614, kElevator = 618;
    constexpr int kFeet = 1, kNumber = 50;
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kElevatorSet, static_cast<DWORD>(-int(kFull))));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kThrottleCut, 0));
    ASSERT_EQ(0, standin_aircraft_sim_object()->WriteNumber(kAltitude, kFeet, -10.0, 0));  // below the ground
    fly(3.5);
    EXPECT_DOUBLE_EQ(0.0, read(kElevator, kNumber));
    EXPECT_DOUBLE_EQ(0.75, read(kThrottle, kNumber));
    fly(2.0);
    EXPECT_DOUBLE_EQ(120.0, read(kAirspeedTrue, kKnots));
    EXPECT_GT(read(kAltitude, kFeet), 5000.0);
}

TEST_F(UserFlight, FlownDownGentlyWithItsGearDownItLandsElseItCrashes) {
    constexpr DWORD kAltitude = 141, kOnGround = 151;
    constexpr int kFeet = 1, kNumber = 50;
    ISimObject* object = standin_aircraft_sim_object();
    const struct {
        bool gear_down;
        double sink, bank;  // feet a second, degrees
        bool lands;
    } cases[] = {{true, 5.0, 0.0, true},   {true, 10.0, -10.0, true}, {false, 5.0, 0.0, false},
                 {true, 10.5, 0.0, false}, {true, 5.0, 10.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gear " << c.gear_down << ", sinking " << c.sink << ", bank " << c.bank);
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
        if (c.gear_down) {
            ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kGearDown, 0));
        }
        ASSERT_EQ(0, object->WriteNumber(kAltitude, kFeet, 8.0, 0));
        ASSERT_EQ(0, object->WriteNumber(kBank, kDegrees, c.bank, 0));
        ASSERT_EQ(0, object->WriteNumber(kVerticalSpeed, kFeetPerSecond, -c.sink, 0));
        fly(2.0);
        EXPECT_EQ(0.0, read(kAltitude, kFeet)) << "8 feet down in under 2 seconds";
        EXPECT_EQ(1.0, read(kOnGround, kNumber));
        fly(4.0);  // a crashed aircraft stands where the flight started after 3 seconds
        if (c.lands) EXPECT_EQ(0.0, read(kAltitude, kFeet));
        else EXPECT_GT(read(kAltitude, kFeet), 5000.0);
        EXPECT_EQ(c.lands ? 1.0 : 0.0, read(kOnGround, kNumber));
        if (c.lands) {
            EXPECT_EQ(0.0, read(kPitch, kDegrees));
            EXPECT_EQ(0.0, read(kBank, kDegrees));
            EXPECT_EQ(0.0, read(kVerticalSpeed, kFeetPerSecond));
        }
    }
}

TEST_F(UserFlight, OnTheGroundItRollsAtTheThrottlesSpeedAndLiftsOffFromItsLiftOffSpeed) {
    constexpr DWORD kAltitude = 141, kOnGround = 151;
    constexpr int kFeet = 1, kNumber = 50;
    ISimObject* object = standin_aircraft_sim_object();
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kGearDown, 0));
    ASSERT_EQ(0, object->WriteNumber(kAltitude, kFeet, 10.0, 0));
    ASSERT_EQ(0, object->WriteNumber(kVerticalSpeed, kFeetPerSecond, -5.0, 0));
    fly(3.0);
    ASSERT_EQ(1.0, read(kOnGround, kNumber));
    // The parking brake stops it; the surfaces leave it on the ground below its lift-off speed.
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kParkingBrakeSet, 1));
    fly(60.0);
    EXPECT_NEAR(0.0, read(kAirspeedTrue, kKnots), 1e-3);
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kElevatorSet, kFull));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kAileronSet, kFull));
    fly(1.0);
    EXPECT_EQ(1.0, read(kOnGround, kNumber));
    EXPECT_EQ(0.0, read(kPitch, kDegrees));
    EXPECT_EQ(0.0, read(kBank, kDegrees));
    // Brake off, full throttle: it rolls toward 140 knots and at 55 the raised elevator lifts it off.
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kParkingBrakeSet, 0));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kThrottleFull, 0));
    const double stood = read(kAirspeedTrue, kKnots);
    fly(2.0);
    const double rolled = read(kAirspeedTrue, kKnots);
    EXPECT_NEAR(140.0 - (140.0 - stood) * std::exp(-2.0 / 5.0), rolled, 1e-6);
    EXPECT_EQ(1.0, read(kOnGround, kNumber));
    fly(4.0);  // past 55 knots at 2.9 s
    EXPECT_EQ(0.0, read(kOnGround, kNumber));
    EXPECT_GT(read(kAltitude, kFeet), 0.0);
    EXPECT_GT(read(kPitch, kDegrees), 0.0);
    EXPECT_GT(read(kBank, kDegrees), 0.0) << "the aileron banks it once it flies";
}

// A wind from the west at 20 knots wherever it is asked for.
BOOL MODULE_CALL westerly(const LATLONALT*, STANDIN_AMBIENT* weather) {
    *weather = STANDIN_AMBIENT{270.0, 20.0, 10000.0, 15.0, 1013.25};
    return TRUE;
}

TEST_F(UserFlight, TheWindCarriesItInTheAirAndNotOnTheGround) {
    constexpr DWORD kLatitude = 139, kLongitude = 140, kAltitude = 141, kGroundVelocity = 150, kGpsGroundSpeed = 164,
                    kGpsGroundTrack = 165, kOnGround = 151;
    constexpr int kFeet = 1, kNumber = 50;
    standin_aircraft_set_ambient_source(westerly);
    ISimObject* object = standin_aircraft_sim_object();
    for (DWORD variable : {kPitch, kBank}) ASSERT_EQ(0, object->WriteNumber(variable, kDegrees, 0.0, 0));
    ASSERT_EQ(0, object->WriteNumber(kHeadingTrue, kDegrees, 0.0, 0));  // north at 120 knots
    fly(1.0);
    const double speed = std::hypot(120.0, 20.0), track = std::atan2(20.0, 120.0) / kRadian;
    EXPECT_NEAR(120.0, read(kAirspeedTrue, kKnots), 1e-9);
    EXPECT_NEAR(speed, read(kGroundVelocity, kKnots), 1e-9);
    EXPECT_NEAR(speed, read(kGpsGroundSpeed, kKnots), 1e-9);
    EXPECT_NEAR(track, read(kGpsGroundTrack, kDegrees), 1e-9);
    EXPECT_NEAR(0.0, read(kHeadingTrue, kDegrees), 1e-9);
    double world[3] = {};
    ASSERT_EQ(0, object->Read24InUnits(779, kKnots, world, 0));
    EXPECT_NEAR(20.0, world[0], 1e-9);  // east, up, north
    EXPECT_NEAR(120.0, world[2], 1e-9);
    // Ten seconds cover the ground vector's distance: 20 knots east, 120 north.
    const double latitude = read(kLatitude, kDegrees), longitude = read(kLongitude, kDegrees);
    fly(10.0);
    EXPECT_NEAR(120.0 * kKnot * 10.0 / 111130.55555555556, read(kLatitude, kDegrees) - latitude, 1e-9);
    EXPECT_NEAR(20.0 * kKnot * 10.0 / (6378134.344407706 * std::cos(read(kLatitude, kDegrees) * kRadian)) / kRadian,
                read(kLongitude, kDegrees) - longitude, 1e-6);
    // A written ground speed sets the airspeed that makes it so in this wind.
    ASSERT_EQ(0, object->WriteNumber(kGroundVelocity, kKnots, 100.0, 0));
    EXPECT_NEAR(100.0, read(kGroundVelocity, kKnots), 1e-9);
    EXPECT_NEAR(std::sqrt(100.0 * 100.0 - 20.0 * 20.0), read(kAirspeedTrue, kKnots), 1e-9);
    // Standing on the ground it does not drift.
    const double position[3] = {longitude * kRadian, 0.0, latitude * kRadian}, level[3] = {0.0, 0.0, 0.0};
    object->Place(position, level, 1, 0);
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kParkingBrakeSet, 1));
    fly(60.0);
    EXPECT_EQ(1.0, read(kOnGround, kNumber));
    EXPECT_EQ(0.0, read(kAltitude, kFeet));
    EXPECT_NEAR(0.0, read(kGroundVelocity, kKnots), 1e-3);
    const double stood = read(kLongitude, kDegrees);
    fly(5.0);
    EXPECT_NEAR(stood, read(kLongitude, kDegrees), 1e-9);
    standin_aircraft_set_ambient_source(nullptr);
}

TEST_F(UserFlight, TheEngineFollowsTheThrottleWithItsLagAndAWrittenRpmHoldsUntilTheThrottleMoves) {
    constexpr DWORD kRpm = 300;
    constexpr int kNumber = 50;
    fly(0.05);
    EXPECT_NEAR(1975.0, read(kRpm, kNumber), 1e-9);  // 700 + 1700 x the start's 75 percent
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kThrottleCut, 0));
    fly(1.0);  // one time constant
    EXPECT_NEAR(700.0 + 1275.0 * std::exp(-1.0), read(kRpm, kNumber), 1e-6);
    fly(20.0);
    EXPECT_NEAR(700.0, read(kRpm, kNumber), 1e-3);
    // Each engine's own: the second's written RPM holds, the first goes on following the throttle.
    ISimObject* object = standin_aircraft_sim_object();
    ASSERT_EQ(0, object->WriteNumber(kRpm, kNumber, 1200.0, 1));
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kThrottleSet, 0));  // the throttle where it is
    fly(5.0);
    double second = 0;
    ASSERT_EQ(0, object->ReadNumber(kRpm, kNumber, &second, 1));
    EXPECT_EQ(1200.0, second);
    EXPECT_NEAR(700.0, read(kRpm, kNumber), 1e-3);
    ASSERT_TRUE(standin_aircraft_user_event(standin::controls::kThrottleFull, 0));
    fly(20.0);
    ASSERT_EQ(0, object->ReadNumber(kRpm, kNumber, &second, 1));
    EXPECT_NEAR(2400.0, second, 1e-3);
    EXPECT_NEAR(2400.0, read(kRpm, kNumber), 1e-3);
}

TEST_F(UserFlight, PlacedOnTheGroundItStandsThereAndOnlyBelowItCrashes) {
    constexpr DWORD kAltitude = 141, kOnGround = 151, kGear = 610;
    constexpr int kFeet = 1, kNumber = 50;
    const struct {
        double feet;
        int on_ground;
        double stands_at;  // NAN: it flies on; -1: it crashes
    } cases[] = {{0.0, 0, 0.0}, {0.8, 0, 0.0}, {-0.8, 0, 0.0}, {2000.0, 1, 0.0}, {2000.0, 0, NAN}, {-50.0, 0, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.feet << " feet, on-ground flag " << c.on_ground);
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
        ISimObject* object = standin_aircraft_sim_object();
        const double position[3] = {-1.7 * kRadian, c.feet, 52.4 * kRadian}, attitude[3] = {0.1, 1.0, 0.2};
        object->Place(position, attitude, c.on_ground, 0);
        ASSERT_EQ(0, object->WriteNumber(kAirspeedTrue, kKnots, 30.0, 0));  // rolling, below its lift-off speed
        fly(1.0);
        if (std::isnan(c.stands_at)) {
            EXPECT_EQ(0.0, read(kOnGround, kNumber));
            EXPECT_GT(read(kAltitude, kFeet), 1900.0);
            continue;
        }
        fly(3.5);  // a crashed aircraft stands where the flight started after 3 seconds
        if (c.stands_at < 0) {
            EXPECT_GT(read(kAltitude, kFeet), 4900.0) << "crashed and started again";
            continue;
        }
        EXPECT_EQ(1.0, read(kOnGround, kNumber));
        EXPECT_EQ(c.stands_at, read(kAltitude, kFeet));
        EXPECT_EQ(0.0, read(kPitch, kDegrees));
        EXPECT_EQ(0.0, read(kBank, kDegrees));
        EXPECT_NEAR(1.0 / kRadian, read(kHeadingTrue, kDegrees), 1e-9);
        EXPECT_EQ(1.0, read(kGear, kNumber));
        EXPECT_GT(read(kAirspeedTrue, kKnots), 30.0) << "rolling toward the throttle's speed";
    }
}

}  // namespace
