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

// An angle turned by a rate towards its limit and no farther; one written beyond it stays until turned back.
double turned(double degrees, double by, double most) {
    if (by > 0 && degrees < most) return std::fmin(degrees + by, most);
    if (by < 0 && degrees > -most) return std::fmax(degrees + by, -most);
    return degrees;
}

// The controls over the seconds: the airspeed moves toward the throttle's with its lag, the surfaces turn the
// attitude; on the ground the wings stay level and the nose only rises, once the speed lifts it.
void fly_controls(State& s, const Controls& c, double seconds, bool on_ground) {
    const double settles = !on_ground       ? kIdleKnots + (kFullThrottleKnots - kIdleKnots) * c.throttle
                           : c.parking_brake ? 0.0
                                             : kFullThrottleKnots * c.throttle;
    s.true_airspeed += (settles - s.true_airspeed) * (1.0 - std::exp(-seconds / kSpeedLagSeconds));
    s.pitch = turned(s.pitch, c.elevator * kMostPitchRate * seconds, kMostPitch);
    s.bank = turned(s.bank, c.aileron * kMostRollRate * seconds, kMostBank);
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
    double east = 0, north = 0;
    ground_vector(s, !on_ground, &east, &north);
    s.latitude = clamp_latitude(s.latitude + north * seconds / kMetresPerLatitudeDegree);
    s.longitude = wrap_longitude(s.longitude + east * seconds /
                                                   (kEquatorRadius * std::cos(s.latitude * kRadiansPerDegree)) /
                                                   kRadiansPerDegree);
    s.altitude_feet += s.vertical_speed * seconds;
    s.heading = wrap_degrees(s.heading + (s.turn_rate + c.rudder * kMostYawRate) * seconds);
}

bool lands(const State& s, const Controls& c) {
    return c.gear_down && s.vertical_speed >= -kMostTouchdownSink && std::fabs(s.bank) <= kMostTouchdownBank;
}

}  // namespace standin::flight_model
