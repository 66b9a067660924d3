// The user aircraft's flight: a steady climbing turn, flown from its state by
// the milliseconds the host hands over and by the user's controls
// (flight_model.hxx: the throttle's airspeed, the surfaces' attitude or the
// autopilot's holds, the climb and the turn, the flaps and the stall, the wind's
// drift), its systems run with it (systems.hxx: the engine, the fuel, the flaps).
// Placed on the ground (its flag, or at the ground's altitude) it stands there. Flown down
// to the ground gently enough with its gear down it lands and rolls, and with
// speed enough the elevator lifts it off again. Position, attitude and speeds
// come from one state, so that what the variables say, where the object is in
// the world and what its position structures read agree. A client that writes a position variable or places
// the object moves it (one "PositionChanged" at the next step); one flown to
// the ground crashes ("Crashed"), and after kCrashResetMs stands where the
// flight started ("CrashReset").
#include "standins/aircraft/user_flight.hxx"

#include <intrin.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "modules/graphics3d.h"
#include "standins/aircraft/ambient.hxx"
#include "standins/aircraft/control.h"
#include "standins/aircraft/flight_model.hxx"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/log/module_log.hxx"
#include "standins/support/read_path.hxx"
#include "standins/support/sim_events.hxx"

namespace standin::flight {
namespace {

using namespace standin::flight_model;

constexpr double kMagneticVariation = 15.0;  // degrees east: magnetic heading = true heading - 15
constexpr unsigned long kCrashResetMs = 3000;
// Placed with its on-ground flag, or within kPlacedOnGroundFeet of the ground, it stands on the ground there.
constexpr double kPlacedOnGroundFeet = 1.0;

// Variables of the aircraft module (as the vehicle-simulation module names them).
constexpr DWORD kStructLatLonAlt = 28, kAirspeedTrue = 104, kAirspeedIndicated = 106, kLatitude = 139,
                kLongitude = 140, kAltitude = 141, kAltitudeAboveGround = 142, kPitch = 143, kBank = 144,
                kHeadingTrue = 146, kHeadingMagnetic = 147, kMagneticVariationVar = 148, kVerticalSpeed = 149,
                kGroundVelocity = 150, kOnGround = 151, kGroundAltitude = 163, kGpsGroundSpeed = 164,
                kGpsGroundTrueTrack = 165, kTitle = 500, kAtcType = 501,
                kAtcModel = 502, kAtcId = 503, kAtcFlightNumber = 504, kAtcAirline = 505, kVelocityWorld = 779, kDesignCruiseSpeed = 918;
constexpr int kUnitsNumber = 50;
constexpr int kTextCapacity = 256;

struct Aircraft {
    const char* title;
    const char* atc_type;
    const char* atc_model;
    const char* path;  // relative to the application folder, without its extension
};
// The aircraft the module holds; the flight starts with the first.
constexpr Aircraft kAircraft[] = {
    {"Vela Trainer", "VELA", "VT1", "SimObjects\\Airplanes\\Vela Trainer\\aircraft"},
    {"Vela Tourer", "VELA", "VT4", "SimObjects\\Airplanes\\Vela Tourer\\aircraft"},
    {"Vela Twin", "VELA", "VT2", "SimObjects\\Airplanes\\Vela Twin\\aircraft"},
};

// The host's flight: a left turn at 120 knots, climbing 900 feet a minute from 5000 feet.
constexpr State kStart{52.45, -1.55, 5000.0, 270.0, 0.0, 0.0, 120.0, 15.0, -1.5};

// The flight's lock: a word beside what it guards, taken once a datum by the frame's readers and almost never
// waited for. All of it inline: a read neither calls out of the read path nor meets a lock record elsewhere.
class FlightLock {
public:
    void lock() {
        for (int tries = 0; taken_.exchange(true, std::memory_order_acquire); ++tries) {
            if (tries < 64) _mm_pause();
            else SwitchToThread();
        }
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

// What a read of the flight meets, together.
struct alignas(64) Flight {
    FlightLock lock;
    bool active = false;
    State state;
};
Flight g_flight;
double g_ground_metres = 0;
bool g_crashed = false, g_moved = false, g_on_ground = false, g_placed_on_ground = false;
unsigned long g_crashed_ms = 0;
std::string g_aircraft_path;

STANDIN_READ_PATH double indicated_from_true(double knots, double feet) { return knots / (1.0 + 0.02 * feet / 1000.0); }

// Over the ground: nothing once crashed, the wind's drift only in the air.
STANDIN_READ_PATH void ground_vector(const State& s, double* east, double* north) {
    if (g_crashed) return void(*east = *north = 0.0);
    flight_model::ground_vector(s, !g_on_ground, east, north);
}

// The true airspeed along the heading that makes the ground speed so in the state's wind (none below 0).
double airspeed_for_ground_speed(const State& s, double metres_per_second) {
    if (g_on_ground || g_crashed) return metres_per_second / kKnot;
    const double heading = s.heading * kRadiansPerDegree;
    const double along = s.wind_east * std::sin(heading) + s.wind_north * std::cos(heading);
    const double wind2 = s.wind_east * s.wind_east + s.wind_north * s.wind_north;
    const double square = along * along - wind2 + metres_per_second * metres_per_second;
    return std::fmax(0.0, -along + std::sqrt(std::fmax(0.0, square))) / kKnot;
}

LONGLONG fixed(double value) {
    return static_cast<LONGLONG>(static_cast<unsigned long long>(std::llround(value)) << 16);
}
STANDIN_READ_PATH LATLONALT position_of(const State& s) {
    return LATLONALT{fixed(s.latitude * kMetresPerLatitudeDegree * 65536.0),
                     fixed(wrap_longitude(s.longitude) * 11930464.711111112 * 65536.0),
                     fixed(s.altitude_feet * kFoot * 65536.0)};
}

double ground_metres_at(const State& s) {
    SURFACE_INFO info{};
    const LATLONALT at = position_of(s);
    return get_surface_info(&at, &info, G3D_SURFACE_GROUND) ? info.elevation : 0.0;
}

// The value of a flight variable in its kind's base unit (metres, radians, metres per second),
// with the kind; false for a variable the flight does not hold.
STANDIN_READ_PATH bool base_value(DWORD variable, double* value, int* kind) {
    const State& s = g_flight.state;
    switch (variable) {
        case kLatitude: *kind = kUnitAngle, *value = s.latitude * kRadiansPerDegree; return true;
        case kLongitude: *kind = kUnitAngle, *value = wrap_longitude(s.longitude) * kRadiansPerDegree; return true;
        case kAltitude: *kind = kUnitLength, *value = s.altitude_feet * kFoot; return true;
        case kAltitudeAboveGround: *kind = kUnitLength, *value = s.altitude_feet * kFoot - g_ground_metres; return true;
        case kGroundAltitude: *kind = kUnitLength, *value = g_ground_metres; return true;
        case kHeadingTrue: *kind = kUnitAngle, *value = wrap_degrees(s.heading) * kRadiansPerDegree; return true;
        case kHeadingMagnetic:
            *kind = kUnitAngle, *value = wrap_degrees(s.heading - kMagneticVariation) * kRadiansPerDegree;
            return true;
        case kMagneticVariationVar: *kind = kUnitAngle, *value = kMagneticVariation * kRadiansPerDegree; return true;
        case kPitch: *kind = kUnitAngle, *value = s.pitch * kRadiansPerDegree; return true;
        case kBank: *kind = kUnitAngle, *value = s.bank * kRadiansPerDegree; return true;
        case kAirspeedTrue: *kind = kUnitSpeed, *value = s.true_airspeed * kKnot; return true;
        case kGroundVelocity:
        case kGpsGroundSpeed:
        case kGpsGroundTrueTrack: {
            double east = 0, north = 0;
            ground_vector(s, &east, &north);
            if (variable != kGpsGroundTrueTrack) return *kind = kUnitSpeed, *value = std::hypot(east, north), true;
            *kind = kUnitAngle, *value = wrap_degrees(std::atan2(east, north) / kRadiansPerDegree) * kRadiansPerDegree;
            return true;
        }
        case kAirspeedIndicated:
            *kind = kUnitSpeed, *value = indicated_from_true(s.true_airspeed, s.altitude_feet) * kKnot;
            return true;
        case kVerticalSpeed: *kind = kUnitSpeed, *value = s.vertical_speed * kFoot; return true;
        case kDesignCruiseSpeed: *kind = kUnitSpeed, *value = kStart.true_airspeed * kKnot; return true;
    }
    return false;
}

const Aircraft* find_aircraft(const char* title) {
    for (const Aircraft& a : kAircraft)
        if (title && lstrcmpiA(a.title, title) == 0) return &a;
    return nullptr;
}

// The aircraft's texts in the object, and its path for the "AircraftLoaded" event.
void load_aircraft(const Aircraft& a) {
    standin_aircraft_object_define_bytes(kTitle, 0, kTextCapacity, TRUE, a.title);
    standin_aircraft_object_define_bytes(kAtcType, 0, kTextCapacity, TRUE, a.atc_type);
    standin_aircraft_object_define_bytes(kAtcModel, 0, kTextCapacity, TRUE, a.atc_model);
    for (DWORD variable : {kTitle, kAtcType, kAtcModel}) standin_aircraft_object_set_read_only(variable, 0, TRUE);
    // The user's ATC ID, flight number and airline are the pilot's: a change of vehicle keeps them.
    char held[1];
    if (standin_aircraft_object_bytes(kAtcId, 0, held, 1) < 0)
        standin_aircraft_object_define_bytes(kAtcId, 0, kIdentityCapacity, TRUE, "N123VL");
    if (standin_aircraft_object_bytes(kAtcFlightNumber, 0, held, 1) < 0)
        standin_aircraft_object_define_bytes(kAtcFlightNumber, 0, kIdentityCapacity, TRUE, "");
    if (standin_aircraft_object_bytes(kAtcAirline, 0, held, 1) < 0)
        standin_aircraft_object_define_bytes(kAtcAirline, 0, kAirlineCapacity, TRUE, "");
    std::lock_guard<FlightLock> lock(g_flight.lock);
    g_aircraft_path = a.path;
}

void announce_aircraft() {
    char path[MAX_PATH] = {};
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        std::strncpy(path, g_aircraft_path.c_str(), sizeof path - 1);
    }
    raise_sim_event(kEventAircraftLoaded, path);
}

}  // namespace

bool active() {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    return g_flight.active;
}

void stop() {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    g_flight.active = false;
}

STANDIN_READ_PATH bool read_number(DWORD variable, int units, int index, double* value) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    if (!g_flight.active) return false;
    if (variable == kOnGround) {
        if (units != kUnitsNumber) return false;
        *value = g_crashed || g_on_ground ? 1.0 : 0.0;
        return true;
    }
    double base = 0;
    int kind = kUnitNone;
    if (!base_value(variable, &base, &kind)) return false;
    const UnitScale asked = unit_scale(units);
    if (asked.kind != kind) return false;
    *value = base / asked.scale;
    return true;
}

bool write_number(DWORD variable, int units, int index, double value) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    double probe = 0;
    int kind = kUnitNone;
    if (!g_flight.active || !base_value(variable, &probe, &kind)) return false;
    const UnitScale given = unit_scale(units);
    if (given.kind != kind || !std::isfinite(value)) return false;
    const double base = value * given.scale;
    // A value finite as written may not be in the state's units (degrees, feet, knots): refused, not stored as NaN.
    if (!finite_in_every_unit(value, units) || !std::isfinite((base + g_ground_metres) / kFoot)) return false;
    State& s = g_flight.state;
    switch (variable) {
        case kLatitude: s.latitude = clamp_latitude(base / kRadiansPerDegree), g_moved = true; break;
        case kLongitude: s.longitude = wrap_longitude(base / kRadiansPerDegree), g_moved = true; break;
        case kAltitude: s.altitude_feet = base / kFoot, g_moved = true; break;
        case kAltitudeAboveGround: s.altitude_feet = (base + g_ground_metres) / kFoot, g_moved = true; break;
        case kHeadingTrue: s.heading = wrap_degrees(base / kRadiansPerDegree); break;
        case kHeadingMagnetic: s.heading = wrap_degrees(base / kRadiansPerDegree + kMagneticVariation); break;
        case kPitch: s.pitch = base / kRadiansPerDegree; break;
        case kBank: s.bank = base / kRadiansPerDegree; break;
        case kAirspeedTrue: s.true_airspeed = base / kKnot; break;
        case kGroundVelocity:
        case kGpsGroundSpeed: s.true_airspeed = airspeed_for_ground_speed(s, base); break;
        case kAirspeedIndicated:
            s.true_airspeed = base / kKnot * (1.0 + 0.02 * s.altitude_feet / 1000.0);
            break;
        case kVerticalSpeed:
            // The pitch that climbs so at this airspeed.
            s.vertical_speed = base / kFoot;
            fly_attitude(s);
            return true;
        default: return false;  // the world's own values: not written
    }
    fly_from_attitude(s);
    return true;
}

STANDIN_READ_PATH bool read_position(DWORD variable, int, LATLONALT* position) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    if (!g_flight.active || variable != kStructLatLonAlt) return false;
    *position = position_of(g_flight.state);
    return true;
}

STANDIN_READ_PATH bool read_24(DWORD variable, int units, int, void* out24) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    if (!g_flight.active || variable != kVelocityWorld) return false;
    const UnitScale asked = unit_scale(units);
    if (asked.kind != kUnitSpeed) return false;
    // East, up, north.
    const State& s = g_flight.state;
    double east = 0, north = 0;
    ground_vector(s, &east, &north);
    const double v[3] = {east / asked.scale, (g_crashed ? 0.0 : s.vertical_speed * kFoot) / asked.scale,
                         north / asked.scale};
    std::memcpy(out24, v, 24);
    return true;
}

bool current_position(LATLONALT* position) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    if (!g_flight.active) return false;
    *position = position_of(g_flight.state);
    return true;
}

bool place(const double position[3], const double orientation[3], bool on_ground) {
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        if (!g_flight.active) return false;
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(position[i] / kRadiansPerDegree) || !std::isfinite(orientation[i] / kRadiansPerDegree))
                return false;  // no place to be
        State& s = g_flight.state;
        s.longitude = wrap_longitude(position[0] / kRadiansPerDegree);
        s.altitude_feet = position[1];
        s.latitude = clamp_latitude(position[2] / kRadiansPerDegree);
        s.pitch = orientation[0] / kRadiansPerDegree;
        s.heading = wrap_degrees(orientation[1] / kRadiansPerDegree);
        s.bank = orientation[2] / kRadiansPerDegree;
        g_ground_metres = ground_metres_at(s);
        const double ground_feet = g_ground_metres / kFoot;
        g_placed_on_ground = on_ground || std::fabs(s.altitude_feet - ground_feet) <= kPlacedOnGroundFeet;
        g_on_ground = g_placed_on_ground;
        if (g_placed_on_ground) s.altitude_feet = ground_feet, s.pitch = s.bank = 0.0;
        fly_from_attitude(s);
        g_moved = true;
        if (!g_placed_on_ground) return true;
    }
    // It stands on its wheels.
    standin::systems::Systems systems = user_systems();
    systems.gear_down = true;
    set_user_systems(systems);
    return true;
}

bool attitude(double* pitch, double* bank, double* heading) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    if (!g_flight.active) return false;
    *pitch = g_flight.state.pitch * kRadiansPerDegree;
    *bank = g_flight.state.bank * kRadiansPerDegree;
    *heading = wrap_degrees(g_flight.state.heading) * kRadiansPerDegree;
    return true;
}

bool known_aircraft(const char* title, const char** atc_type, const char** atc_model) {
    const Aircraft* aircraft = find_aircraft(title);
    if (!aircraft) return false;
    *atc_type = aircraft->atc_type;
    *atc_model = aircraft->atc_model;
    return true;
}

bool change_vehicle(const char* title) {
    const Aircraft* aircraft = find_aircraft(title);
    if (!aircraft || !active()) return false;
    load_aircraft(*aircraft);
    announce_aircraft();
    return true;
}

double ground_feet_at(double latitude, double longitude) {
    State at;
    at.latitude = latitude, at.longitude = longitude;
    return ground_metres_at(at) / kFoot;
}

}  // namespace standin::flight

using namespace standin::flight;

MODULE_FUNCTION void MODULE_CALL standin_aircraft_flight_start(void) {
    load_aircraft(kAircraft[0]);
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        g_flight.state = kStart;
        fly_attitude(g_flight.state);
        g_ground_metres = ground_metres_at(g_flight.state);
        g_crashed = g_moved = g_on_ground = false;
        g_flight.active = true;
    }
    announce_aircraft();
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_flight_active(void) { return active() ? TRUE : FALSE; }

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_flight_crashed(void) {
    std::lock_guard<FlightLock> lock(g_flight.lock);
    return g_flight.active && g_crashed ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_flight_advance(DWORD milliseconds) {
    bool moved = false, crashed = false, reset = false, stalled = false;
    LATLONALT at{};
    if (!current_position(&at)) return;
    double wind_east = 0, wind_north = 0;
    standin::ambient::wind(at, &wind_east, &wind_north);  // the weather module's: outside the flight's lock too
    // Before the flight's lock: a read of the object holds its own.
    const Controls controls = run_user_systems(milliseconds / 1000.0, !standin_aircraft_flight_crashed());
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        if (!g_flight.active) return;
        State& s = g_flight.state;
        s.wind_east = wind_east, s.wind_north = wind_north;
        if (g_crashed) {
            g_crashed_ms += milliseconds;
            if (g_crashed_ms >= kCrashResetMs) {
                s = kStart;
                fly_attitude(s);
                g_crashed = g_on_ground = false;
                g_moved = false;
                reset = true;
            }
        } else {
            fly(s, controls, milliseconds / 1000.0, g_on_ground);
        }
        moved = g_moved;
        g_moved = false;
        g_ground_metres = ground_metres_at(s);
        // A write or a placement that puts it below the ground crashes it, one at the ground only when it was
        // not on the ground already (placed there it stands); flown there, it may land.
        const bool stands = g_placed_on_ground || (g_on_ground && s.altitude_feet * kFoot >= g_ground_metres - 1e-6);
        g_placed_on_ground = false;
        if (!g_crashed && !reset && s.altitude_feet * kFoot <= g_ground_metres) {
            if (stands || (!moved && lands(s, controls))) {
                g_on_ground = true;
                s.pitch = s.bank = 0.0;
                fly_from_attitude(s);
            } else {
                g_crashed = crashed = true;
                g_on_ground = false;
                g_crashed_ms = 0;
            }
            s.altitude_feet = g_ground_metres / kFoot;
        } else if (g_on_ground && s.altitude_feet * kFoot > g_ground_metres) {
            g_on_ground = false;  // lifted off, or moved up
        }
        stalled = !g_crashed && stalls(s, controls, g_on_ground);
    }
    set_user_stall_warning(stalled);
    if (moved) standin::raise_sim_event(standin::kEventPositionChanged);
    if (crashed) {
        standin::log_call("aircraft", "user aircraft crashed");
        standin::raise_sim_event(standin::kEventCrashed);
    }
    if (reset) {
        centre_user_controls();
        standin::log_call("aircraft", "user aircraft reset after its crash");
        standin::raise_sim_event(standin::kEventCrashReset);
    }
}

namespace {
bool within(double value, double low, double high) { return value >= low && value <= high; }  // false for NaN
bool flag(BOOL value) { return value == FALSE || value == TRUE; }
}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_flight_get(STANDIN_USER_FLIGHT* flight) {
    if (!flight) return FALSE;
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        if (!g_flight.active) return FALSE;
        const State& s = g_flight.state;
        flight->latitude = s.latitude, flight->longitude = wrap_longitude(s.longitude);
        flight->altitude_feet = s.altitude_feet;
        flight->pitch = s.pitch, flight->bank = s.bank, flight->heading = wrap_degrees(s.heading);
        flight->true_airspeed = s.true_airspeed;
    }
    const standin::systems::Systems y = user_systems();
    flight->gear_down = y.gear_down, flight->flaps = y.flaps, flight->parking_brake = y.parking_brake;
    flight->throttle = y.throttle, flight->autopilot = y.autopilot, flight->landing_light = y.landing_light;
    flight->strobes = y.strobes, flight->elevator = y.elevator, flight->aileron = y.aileron, flight->rudder = y.rudder;
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_flight_set(const STANDIN_USER_FLIGHT* f) {
    if (!f || !within(f->latitude, -90, 90) || !within(f->longitude, -180, 180) ||
        !within(f->altitude_feet, -2000, 100000) || !within(f->pitch, -90, 90) || !within(f->bank, -180, 180) ||
        !within(f->heading, 0, 360) || !within(f->true_airspeed, 0, 1000) || !flag(f->gear_down) ||
        f->flaps < 0 || f->flaps >= standin::systems::kFlapsPositions || !flag(f->parking_brake) ||
        !within(f->throttle, 0, 1) || !flag(f->autopilot) || !flag(f->landing_light) || !flag(f->strobes) ||
        !within(f->elevator, -1, 1) || !within(f->aileron, -1, 1) || !within(f->rudder, -1, 1))
        return FALSE;
    {
        std::lock_guard<FlightLock> lock(g_flight.lock);
        if (!g_flight.active) return FALSE;
        State& s = g_flight.state;
        s.latitude = clamp_latitude(f->latitude), s.longitude = wrap_longitude(f->longitude);
        s.altitude_feet = f->altitude_feet;
        s.pitch = f->pitch, s.bank = f->bank, s.heading = wrap_degrees(f->heading);
        s.true_airspeed = f->true_airspeed;
        fly_from_attitude(s);
        g_crashed = g_on_ground = false;
        g_moved = true;
    }
    standin::systems::Systems y = user_systems();  // its engine, fuel and autopilot's settings stay
    y.gear_down = f->gear_down != FALSE, y.flaps = f->flaps, y.parking_brake = f->parking_brake != FALSE;
    y.throttle = f->throttle, y.autopilot = f->autopilot != FALSE, y.landing_light = f->landing_light != FALSE;
    y.strobes = f->strobes != FALSE, y.elevator = f->elevator, y.aileron = f->aileron, y.rudder = f->rudder;
    set_user_systems(y);
    return TRUE;
}
