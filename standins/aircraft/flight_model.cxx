// The flight by the controls (flight_model.hxx).
#include "standins/aircraft/flight_model.hxx"

namespace standin::flight_model {
namespace {

constexpr double kClimbCeilingFeet = 10000.0;  // the climb levels off here
// The controls: the airspeed settles at kIdleKnots with the throttle closed, kFullThrottleKnots open (120 knots at
// 75 percent), kSpeedLagSeconds its first-order lag; a surface at full travel turns the pitch kMostPitchRate and
// the bank kMostRollRate degrees a second, up to kMostPitch and kMostBank either way; the rudder yaws it
// kMostYawRate degrees a second beyond the turn of its bank.
constexpr double kIdleKnots = 60.0, kFullThrottleKnots = 140.0, kSpeedLagSeconds = 5.0;
constexpr double kMostPitchRate = 5.0, kMostRollRate = 15.0, kMostPitch = 25.0, kMostBank = 60.0,
                 kMostYawRate = 3.0;
// It lands when it meets the ground with its gear down, sinking at most kMostTouchdownSink feet a second and
// banked at most kMostTouchdownBank degrees. On the ground the throttle's speed is kFullThrottleKnots times the
// throttle (none with the parking brake set), and from kLiftOffKnots the elevator raises the nose.
constexpr double kMostTouchdownSink = 10.0, kMostTouchdownBank = 10.0, kLiftOffKnots = 55.0;
// Full flaps take kFullFlapsDragKnots off the speed the throttle sets in the air and lower the stall speed from
// kCleanStallKnots to kFullFlapsStallKnots, in proportion between. Below the stall speed the wing's lift falls
// with the square of the airspeed, and the aircraft sinks kStallSinkFeet a second more with no lift at all.
constexpr double kFullFlapsDragKnots = 15.0, kCleanStallKnots = 50.0, kFullFlapsStallKnots = 38.0,
                 kStallSinkFeet = 40.0;
// The autopilot: the altitude hold climbs or descends at a tenth of the difference a second, at most
// kMostHoldClimbFeet a second, the pitch turning toward what climbs so at kMostPitchRate; the heading hold banks
// kHoldBankPerDegree for each degree off, at most kMostHoldBank, the bank turning at kMostRollRate; the airspeed
// hold sets the speed the aircraft settles at, within what the engine gives.
constexpr double kHoldSeconds = 10.0, kMostHoldClimbFeet = 1000.0 / 60.0, kHoldBankPerDegree = 1.0,
                 kMostHoldBank = 25.0;

// An angle turned by a rate towards its limit and no farther; one written beyond it stays until turned back.
double turned(double degrees, double by, double most) {
    if (by > 0 && degrees < most) return std::fmin(degrees + by, most);
    if (by < 0 && degrees > -most) return std::fmax(degrees + by, -most);
    return degrees;
}

double clamped(double value, double most) { return value > most ? most : value < -most ? -most : value; }
// An angle turned toward a target by at most the step.
double toward(double degrees, double target, double step) { return degrees + clamped(target - degrees, step); }

// The speed the aircraft settles at: the throttle's (or the airspeed hold's, within the engine's) less the
// flaps' drag in the air; on the ground the throttle's, none with the parking brake set; none without the engine.
double settling_speed(const Controls& c, bool on_ground) {
    if (!c.engine_running) return 0.0;
    if (on_ground) return c.parking_brake ? 0.0 : kFullThrottleKnots * c.throttle;
    const double drag = kFullFlapsDragKnots * c.flaps, idle = kIdleKnots - drag, full = kFullThrottleKnots - drag;
    if (!c.holds.airspeed) return idle + (full - idle) * c.throttle;
    return std::fmin(full, std::fmax(idle, c.holds.airspeed_knots));
}

// The controls over the seconds: the airspeed moves toward the speed it settles at with its lag, the surfaces (or
// the holds) turn the attitude; on the ground the wings stay level and the nose only rises, once the speed lifts it.
void fly_controls(State& s, const Controls& c, double seconds, bool on_ground) {
    s.true_airspeed += (settling_speed(c, on_ground) - s.true_airspeed) * (1.0 - std::exp(-seconds / kSpeedLagSeconds));
    if (c.holds.altitude && !on_ground) {
        const double climb = clamped((c.holds.altitude_feet - s.altitude_feet) / kHoldSeconds, kMostHoldClimbFeet);
        const double speed = s.true_airspeed * kKnot;
        const double pitch = speed > 0 ? std::atan2(climb * kFoot, speed) / kRadiansPerDegree : 0.0;
        s.pitch = toward(s.pitch, clamped(pitch, kMostPitch), kMostPitchRate * seconds);
    } else {
        s.pitch = turned(s.pitch, c.elevator * kMostPitchRate * seconds, kMostPitch);
    }
    if (c.holds.heading && !on_ground) {
        const double off = std::remainder(c.holds.heading_degrees - s.heading, 360.0);
        s.bank = toward(s.bank, clamped(off * kHoldBankPerDegree, kMostHoldBank), kMostRollRate * seconds);
    } else {
        s.bank = turned(s.bank, c.aileron * kMostRollRate * seconds, kMostBank);
    }
    if (on_ground) {
        s.bank = 0.0;
        s.pitch = s.true_airspeed >= kLiftOffKnots && s.pitch > 0.0 ? s.pitch : 0.0;
    }
}

}  // namespace

void fly_attitude(State& s) {
    const double speed = s.true_airspeed * kKnot;
    s.bank = speed > 0 ? std::atan(speed * s.turn_rate * kRadiansPerDegree / kGravity) / kRadiansPerDegree : 0.0;
    s.pitch = speed > 0 ? std::atan2(s.vertical_speed * kFoot, speed) / kRadiansPerDegree : 0.0;
}

void fly_from_attitude(State& s) {
    const double speed = s.true_airspeed * kKnot;
    s.vertical_speed = speed * std::tan(s.pitch * kRadiansPerDegree) / kFoot;
    s.turn_rate = speed > 0 ? kGravity * std::tan(s.bank * kRadiansPerDegree) / speed / kRadiansPerDegree : 0.0;
}

void fly(State& s, const Controls& c, double seconds, bool on_ground) {
    fly_controls(s, c, seconds, on_ground);
    if (s.pitch > 0 && s.altitude_feet >= kClimbCeilingFeet) s.pitch = 0;
    fly_from_attitude(s);
    if (stalls(s, c, on_ground)) {
        const double lift = s.true_airspeed / stall_speed(c.flaps);
        s.vertical_speed -= kStallSinkFeet * (1.0 - lift * lift);
    }
    double east = 0, north = 0;
    ground_vector(s, !on_ground, &east, &north);
    s.latitude = clamp_latitude(s.latitude + north * seconds / kMetresPerLatitudeDegree);
    s.longitude = wrap_longitude(s.longitude + east * seconds /
                                                   (kEquatorRadius * std::cos(s.latitude * kRadiansPerDegree)) /
                                                   kRadiansPerDegree);
    s.altitude_feet += s.vertical_speed * seconds;
    s.heading = wrap_degrees(s.heading + (s.turn_rate + c.rudder * kMostYawRate) * seconds);
}

double stall_speed(double flaps) { return kCleanStallKnots - (kCleanStallKnots - kFullFlapsStallKnots) * flaps; }

bool stalls(const State& s, const Controls& c, bool on_ground) {
    return !on_ground && s.true_airspeed < stall_speed(c.flaps);
}

bool lands(const State& s, const Controls& c) {
    return c.gear_down && s.vertical_speed >= -kMostTouchdownSink && std::fabs(s.bank) <= kMostTouchdownBank;
}

}  // namespace standin::flight_model
