// An aircraft flown by its controls over a flat earth of the world's scale: the throttle sets the airspeed it
// settles at, the elevator and the aileron turn its pitch and bank, the climb and the turn follow from them, the
// rudder yaws it, and in the air the wind carries it. The user's aircraft (user_flight.cxx) and a created
// aircraft a client flies (objects.cxx) take their steps here; what the ground does to them is their own.
#pragma once

#include <cmath>

namespace standin::flight_model {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr double kFoot = 0.3048;
constexpr double kKnot = 1852.0 / 3600.0;
constexpr double kGravity = 9.80665;
// The world's scale: metres per degree of latitude, and the radius that longitudes turn on.
constexpr double kMetresPerLatitudeDegree = 111130.55555555556;
constexpr double kEquatorRadius = 6378134.344407706;

// The holds the autopilot flies (those its master engages), and their settings: feet, degrees true, knots true.
struct Holds {
    bool altitude = false, heading = false, airspeed = false;
    double altitude_feet = 0, heading_degrees = 0, airspeed_knots = 0;
};

// The controls as the aircraft's systems hold them: the throttle 0 to 1, the elevator (positive: nose up), the
// aileron (positive: right wing down) and the rudder (positive: nose right) -1 to 1; the gear and the parking
// brake, which it lands and stands on; the flaps where they are (0 up to 1 full), whether the engine runs, and
// the autopilot's holds, which fly in place of the elevator, the aileron and the throttle.
struct Controls {
    double throttle, elevator, aileron, rudder;
    bool gear_down, parking_brake;
    double flaps = 0;
    bool engine_running = true;
    Holds holds{};
};

// The attitude and the airspeed are the flight's; the climb and the turn follow from them (fly_from_attitude).
struct State {
    double latitude = 0, longitude = 0, altitude_feet = 0;  // degrees, feet
    double heading = 0, pitch = 0, bank = 0;                 // degrees
    double true_airspeed = 0;                                // knots
    double vertical_speed = 0;                               // feet per second
    double turn_rate = 0;                                    // degrees per second, negative to the left
    double wind_east = 0, wind_north = 0;                    // the air's motion where it is, metres per second
};

inline double wrap_degrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d;
}
inline double wrap_longitude(double degrees) { return wrap_degrees(degrees + 180.0) - 180.0; }
inline double clamp_latitude(double degrees) { return degrees > 89.9 ? 89.9 : degrees < -89.9 ? -89.9 : degrees; }

// Over the ground, metres per second toward the east and the north: along the heading at the true airspeed, and
// carried by the wind while it drifts (in the air).
inline void ground_vector(const State& s, bool drifts, double* east, double* north) {
    const double speed = s.true_airspeed * kKnot, heading = s.heading * kRadiansPerDegree;
    *east = speed * std::sin(heading) + (drifts ? s.wind_east : 0.0);
    *north = speed * std::cos(heading) + (drifts ? s.wind_north : 0.0);
}

// Attitude that flies the state's turn and climb: bank from the turn rate, pitch from the climb.
void fly_attitude(State& s);
// The climb and the turn the attitude flies at the state's airspeed: a coordinated turn of that bank.
void fly_from_attitude(State& s);
// One step of the seconds by the controls: the airspeed toward the throttle's (or the airspeed hold's) with its
// lag, less the flaps' drag, none with the engine stopped; the attitude turned by the surfaces or toward the
// altitude and heading holds (on the ground the wings stay level and the nose rises only from the lift-off
// speed), the climb and the turn that follow, the sink of a stalled wing, and the motion over the ground (the
// wind's too in the air). Meeting the ground is the caller's to judge (lands).
void fly(State& s, const Controls& c, double seconds, bool on_ground);
// The airspeed (knots true) below which the wing stalls, lower as the flaps extend.
double stall_speed(double flaps);
// Whether the aircraft flies below its stall speed (never on the ground).
bool stalls(const State& s, const Controls& c, bool on_ground);
// Whether an aircraft that met the ground lands there: its gear down, sinking and banked little enough.
bool lands(const State& s, const Controls& c);

}  // namespace standin::flight_model
