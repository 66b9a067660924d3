// The traffic manager: makes its aircraft through the aircraft-container
// module, puts them into the scene world and keeps them until the world
// removes them; each gets an AI controller (ATC aircraft with a schedule and
// a plan's record) that flies it until a client releases it. At every
// simulation frame (1/30 s) its aircraft in flight move: an uncontrolled one
// along its heading at its true airspeed, an en-route one along its flight
// plan's waypoints, and any of them along the waypoint list a client gave its
// AI; an uncontrolled one drifts with the wind too, as the user's aircraft
// does (the flight model's ground vector), and rises in a thermal's lift,
// while those on a route hold their track and their altitudes. Parked and on-ground aircraft stay. Each frame starts from what the
// aircraft's variables say, so a client that writes its position, heading or
// airspeed steers it; a desired speed or heading given to its AI is flown.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/graphics3d.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/flight_model.hxx"
#include "standins/aircraft/object_containers_control.h"
#include "standins/atc/control.h"
#include "standins/facilities/control.h"
#include "modules/simscheduler.h"
#include "standins/log/module_log.hxx"
#include "standins/support/earth.hxx"
#include "standins/terrain/control.h"
#include "standins/traffic/control.h"
#include "standins/weather/control.h"

namespace {

constexpr const char* kModule = "traffic";
constexpr double kSecondsPerFrame = 1.0 / 30.0;
using standin::distance_meters, standin::kEarthMeters, standin::kRadiansPerDegree;
constexpr double kHalfTurnMeters = 2.0e7, kFeetPerMeter = 1 / 0.3048;
constexpr int kMostWaypoints = 1000;
constexpr double kEnrouteKnots = 250.0;  // the speed an en-route aircraft flies its plan at
// Variables and units of the aircraft module.
constexpr DWORD kVariableAirspeedTrue = 104, kVariableAirspeedIndicated = 106, kVariableLatitude = 139,
                kVariableLongitude = 140, kVariableAltitude = 141, kVariableHeading = 146, kVariableAtcId = 503,
                kVariableAtcFlightNumber = 504;
constexpr int kUnitsFeet = 1, kUnitsDegrees = 65, kUnitsRadians = 66, kUnitsMetersPerSecond = 75, kUnitsKnots = 85;
// Parked-aircraft refusal: the world holds no airport of that ident.
constexpr DWORD kReasonUnknownAirport = 1;

constexpr double kParkedDepartsSeconds = 1800, kParkedFlightSeconds = 3600;  // a parked aircraft's schedule
constexpr double kMetresPerDegreeLatitude = 111130.55555555556;

enum class Motion { Stays, Heading, Plan, Waypoints };

// The air where an uncontrolled aircraft flies, metres per second: the wind toward the east and the north (calm
// without weather to ask) and the thermals' lift. Each aircraft looks it up once every kAirFrames frames, from its
// first frame on: it changes slowly, and thousands of aircraft asking every frame would cost the frames.
constexpr unsigned long long kAirFrames = 30;
struct Air {
    double east = 0, north = 0, lift = 0;
};

struct Aircraft {
    IAircraftContainer* container;  // the reference aircraft_create gave
    OBJID id;
    Motion motion;
    std::vector<STANDIN_ATC_WAYPOINT> plan;  // or the waypoint list
    size_t next = 0;  // the waypoint flown to
    std::vector<double> speeds;  // knots, per waypoint of a list (0: as it flies)
    DWORD lists = 0;  // the waypoint lists of its AI taken
    Air air{};  // where it flew when it last looked
    unsigned long long air_due = 0;  // the frame it looks again
};

double number(OBJID id, DWORD variable, int units) {
    double value = 0;
    return standin_aircraft_container_number(id, variable, units, &value) && std::isfinite(value) ? value : 0.0;
}
// The same through the aircraft's own simulation, which the frames' moves hold: no look-up among every
// aircraft by id for each variable.
double number(ISimObject* sim, DWORD variable, int units) {
    double value = 0;
    return sim && sim->ReadNumber(variable, units, &value, 0) == 0 && std::isfinite(value) ? value : 0.0;
}

double bearing(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRadiansPerDegree, p2 = lat2 * kRadiansPerDegree, dl = (lon2 - lon1) * kRadiansPerDegree;
    const double b = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    return b < 0 ? b + 2 * 3.14159265358979323846 : b;
}

// Where an aircraft is after flying meters along the great circle that leaves latitude, longitude
// (degrees) on heading (radians), and the heading it arrives on: one that crosses a pole flies on
// south on the other side.
void fly(double* latitude, double* longitude, double* heading, double meters) {
    const double lat = *latitude * kRadiansPerDegree, lon = *longitude * kRadiansPerDegree, d = meters / kEarthMeters;
    const double lat2 = std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(*heading));
    const double lon2 = lon + std::atan2(std::sin(*heading) * std::sin(d) * std::cos(lat),
                                         std::cos(d) - std::sin(lat) * std::sin(lat2));
    const double from_latitude = *latitude, from_longitude = *longitude;
    *latitude = lat2 / kRadiansPerDegree;
    *longitude = std::remainder(lon2 / kRadiansPerDegree, 360.0);
    if (meters > 0)
        *heading = std::fmod(bearing(*latitude, *longitude, from_latitude, from_longitude) + 3.14159265358979323846,
                             2 * 3.14159265358979323846);
}

Air air_at(double latitude, double longitude, double feet) {
    Air air;
    STANDIN_AMBIENT weather{};
    if (standin_weather_ambient(latitude, longitude, &weather)) {
        // The wind's direction is where it blows from.
        const double from = weather.wind_direction_degrees * kRadiansPerDegree;
        const double speed = weather.wind_knots * standin::flight_model::kKnot;
        air.east = -speed * std::sin(from);
        air.north = -speed * std::cos(from);
    }
    air.lift = standin_weather_lift(latitude, longitude, feet / kFeetPerMeter);
    return air;
}

// Over the ground, an aircraft in the air flying heading (radians) for meters through the air in seconds: its
// track (radians) and the meters it makes good, the wind's drift added (the flight model's ground vector).
void drift(double heading, double seconds, const Air& air, double* track, double* meters) {
    namespace model = standin::flight_model;
    if (!(seconds > 0)) return;
    model::State s;
    s.heading = heading / kRadiansPerDegree;
    s.true_airspeed = *meters / seconds / model::kKnot;
    s.wind_east = air.east;
    s.wind_north = air.north;
    double east = 0, north = 0;
    model::ground_vector(s, true, &east, &north);
    *track = std::atan2(east, north);
    *meters = std::fmin(std::hypot(east, north) * seconds, kHalfTurnMeters);
}

// The manager hears of its aircraft leaving the scene world under this id, and lets go of them.
// {7C1B2E44-3F0A-4D8B-9E21-5A6C0D3F8B17}
constexpr GUID kRemovalListenerId = {0x7C1B2E44, 0x3F0A, 0x4D8B, {0x9E, 0x21, 0x5A, 0x6C, 0x0D, 0x3F, 0x8B, 0x17}};

class Manager : public ITrafficManager, public IObjectRemovalListener {
public:
    IAircraftContainer* __stdcall CreateUncontrolledAircraft(const char* title, const char* tail_number,
                                                             DWORD on_ground,
                                                             const TRAFFIC_POSITION* position) override {
        IAircraftContainer* container =
            position ? make(title, tail_number, false, on_ground ? Motion::Stays : Motion::Heading) : nullptr;
        TRAFFIC_POSITION p = position ? *position : TRAFFIC_POSITION{};
        if (container) place(container, p);
        if (STANDIN_TRAFFIC_AI* ai = container ? standin_aircraft_traffic_ai(id_of(container)) : nullptr)
            set_text(ai->state, on_ground ? "On ground" : "Flying");
        standin::log_call(kModule,
                          "CreateUncontrolledAircraft(%s, %s, %lu, {0x%016llX, 0x%016llX, 0x%016llX, 0x%08lX, "
                          "0x%08lX, 0x%08lX}) = %lu",
                          standin::text_arg(title), standin::text_arg(tail_number), on_ground,
                          static_cast<unsigned long long>(p.lat), static_cast<unsigned long long>(p.lon),
                          static_cast<unsigned long long>(p.alt), p.pitch, p.bank, p.heading, id_of(container));
        return container;
    }
    IAircraftContainer* __stdcall CreateParkedATCAircraft(const char* title, const char* tail_number,
                                                          const char* airport, DWORD* reason) override {
        DWORD why = refusal_;
        FACILITY_AIRPORT_ID field{};
        if (why == 0 && !standin_facilities_find_airport(airport, &field)) why = kReasonUnknownAirport;
        IAircraftContainer* container = why == 0 ? make(title, tail_number, true, Motion::Stays) : nullptr;
        if (container) {
            standin_aircraft_container_place_degrees(id_of(container), field.latitude, field.longitude,
                                                     field.altitude * kFeetPerMeter, 0.0);
            park(id_of(container), field);
        }
        if (reason) *reason = why;
        standin::log_call(kModule, "CreateParkedATCAircraft(%s, %s, %s) = %lu, reason %lu", standin::text_arg(title),
                          standin::text_arg(tail_number), standin::text_arg(airport), id_of(container), why);
        return container;
    }
    IAircraftContainer* __stdcall CreateEnrouteATCAircraft(const char* title, const char* tail_number,
                                                           int flight_number, IATCFlightPlan* plan,
                                                           double plan_position, DWORD touch_and_go) override {
        IAircraftContainer* container = plan ? make(title, tail_number, true, Motion::Plan) : nullptr;
        if (container) {
            standin_aircraft_container_set_text(id_of(container), kVariableAtcFlightNumber,
                                                std::to_string(flight_number).c_str());
            start_plan(aircraft_.back(), plan, plan_position);
            schedule_plan(aircraft_.back());
        }
        standin::log_call(kModule, "CreateEnrouteATCAircraft(%s, %s, %d, %s, %g, %lu) = %lu",
                          standin::text_arg(title), standin::text_arg(tail_number), flight_number,
                          plan ? "plan" : "null", plan_position, touch_and_go, id_of(container));
        return container;
    }
    HRESULT __stdcall OnObjectRemoved(IUnknown* source) override {
        for (auto it = aircraft_.begin(); it != aircraft_.end(); ++it)
            if (static_cast<IUnknown*>(it->container) == source) {
                IAircraftContainer* container = it->container;
                aircraft_.erase(it);
                container->UnregisterRemovalListener(kRemovalListenerId, this);
                container->Release();
                return S_OK;
            }
        return S_FALSE;
    }
    // A plan given to one of its aircraft: it flies from where it is to the plan's first waypoint and on.
    void fly_plan(OBJID id, IATCFlightPlan* plan) {
        for (Aircraft& a : aircraft_)
            if (a.id == id) {
                const int n = standin_atc_plan_waypoints(plan, nullptr, 0);
                if (n <= 0 || n > kMostWaypoints) return;
                a.plan.resize(n);
                standin_atc_plan_waypoints(plan, a.plan.data(), n);
                a.motion = Motion::Plan;
                a.next = 0;
                schedule_plan(a);
                if (number(a.id, kVariableAirspeedTrue, kUnitsKnots) <= 0) {
                    standin_aircraft_container_set_number(a.id, kVariableAirspeedTrue, kUnitsKnots, kEnrouteKnots);
                    standin_aircraft_container_set_number(a.id, kVariableAirspeedIndicated, kUnitsKnots, kEnrouteKnots);
                }
                return;
            }
    }
    void set_refusal(DWORD reason) { refusal_ = reason; }
    void reset() {
        for (Aircraft& a : aircraft_) {
            a.container->UnregisterRemovalListener(kRemovalListenerId, this);
            a.container->Release();
        }
        aircraft_.clear();
        parked_.clear();
        refusal_ = 0;
    }
    void advance(DWORD frames) {
        frame_ += frames;
        for (Aircraft& a : aircraft_) move(a, frames * kSecondsPerFrame);
    }

private:
    static OBJID id_of(IAircraftContainer* container) {
        OBJID id = 0;
        if (container) container->GetObjectId(&id);
        return id;
    }
    // The aircraft stands where it was asked for: the fixed-point position and 32-bit heading
    // in degrees and feet.
    static void place(IAircraftContainer* container, const TRAFFIC_POSITION& p) {
        const auto whole = [](LONGLONG value) { return static_cast<double>(value & ~static_cast<LONGLONG>(0xFFFF)); };
        standin_aircraft_container_place_degrees(id_of(container), whole(p.lat) * 2.0951091487837895e-15,
                                                 whole(p.lon) * 1.951563910473908e-17,
                                                 whole(p.alt) * 2.3283064365386963e-10 / 0.3048,
                                                 static_cast<double>(p.heading) / 11930464.711111112);
    }
    // The aircraft flies under its tail number: its ATC ID reads it (cut to the 11 characters a tail takes).
    IAircraftContainer* make(const char* title, const char* tail_number, bool atc, Motion motion) {
        IAircraftContainer* container = aircraft_create(title, 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
        if (!container) return nullptr;
        standin_aircraft_container_set_text(id_of(container), kVariableAtcId,
                                            std::string(tail_number ? tail_number : "", 0, 11).c_str());
        standin_aircraft_give_traffic_ai(id_of(container), atc ? TRUE : FALSE);
        container->RegisterRemovalListener(kRemovalListenerId, this, 0);
        if (IWorld* world = scenedb_get_world()) world->AddObject(container, 0, 0);
        aircraft_.push_back({container, id_of(container), motion, {}, 0});
        return container;
    }
    // At the plan's position (leg number and fraction), heading for the leg's end, at the plan's speed.
    static void start_plan(Aircraft& a, IATCFlightPlan* plan, double position) {
        const int n = standin_atc_plan_waypoints(plan, nullptr, 0);
        a.plan.resize(n > 0 && n <= kMostWaypoints ? n : 0);
        if (!a.plan.empty()) standin_atc_plan_waypoints(plan, a.plan.data(), static_cast<int>(a.plan.size()));
        if (a.plan.empty()) return void(a.motion = Motion::Stays);
        const double last = static_cast<double>(a.plan.size() - 1);
        const double at = std::isfinite(position) ? std::fmin(std::fmax(position, 0.0), last) : 0.0;
        const size_t leg = static_cast<size_t>(at);
        const STANDIN_ATC_WAYPOINT& from = a.plan[leg];
        const STANDIN_ATC_WAYPOINT& to = a.plan[leg + 1 < a.plan.size() ? leg + 1 : leg];
        const double f = at - leg;
        double latitude = from.latitude, longitude = from.longitude;
        const double heading = bearing(from.latitude, from.longitude, to.latitude, to.longitude);
        const double meters = distance_meters(from.latitude, from.longitude, to.latitude, to.longitude);
        double along = heading;
        fly(&latitude, &longitude, &along, f * meters);
        a.next = leg + 1;
        standin_aircraft_container_place_degrees(a.id, latitude, longitude,
                                                 from.altitude_feet + f * (to.altitude_feet - from.altitude_feet),
                                                 along / kRadiansPerDegree);
        standin_aircraft_container_set_number(a.id, kVariableAirspeedTrue, kUnitsKnots, kEnrouteKnots);
        standin_aircraft_container_set_number(a.id, kVariableAirspeedIndicated, kUnitsKnots, kEnrouteKnots);
        if (a.next >= a.plan.size()) a.motion = Motion::Stays;  // at the plan's end
    }
    template <size_t N>
    static void set_text(char (&field)[N], const char* text) {
        lstrcpynA(field, text ? text : "", static_cast<int>(N));
    }
    // At its airport's next gate, due to leave in half an hour for an hour's flight.
    void park(OBJID id, const FACILITY_AIRPORT_ID& airport) {
        STANDIN_TRAFFIC_AI* ai = standin_aircraft_traffic_ai(id);
        if (!ai) return;
        set_text(ai->state, "Parked");
        set_text(ai->airport, airport.ident);
        set_text(ai->from, airport.ident);
        ai->has_parking = TRUE;
        ai->parking = AI_PARKING{1, ++parked_[airport.ident], 0, 0, 0};  // "Gate <n>"
        ai->has_schedule = TRUE;
        ai->departure_time = GetElapsedSimTimeSec() + kParkedDepartsSeconds;
        ai->arrival_time = ai->departure_time + kParkedFlightSeconds;
    }
    // Leaving now from the airport nearest the plan's first waypoint for the one nearest its last, arriving
    // when the plan's length is flown at the en-route speed.
    static void schedule_plan(Aircraft& a) {
        STANDIN_TRAFFIC_AI* ai = standin_aircraft_traffic_ai(a.id);
        if (!ai || a.plan.empty()) return;
        double meters = 0;
        for (size_t i = a.next > 1 ? a.next : 1; i < a.plan.size(); ++i)
            meters += distance_meters(a.plan[i - 1].latitude, a.plan[i - 1].longitude, a.plan[i].latitude,
                                      a.plan[i].longitude);
        set_text(ai->state, "En route");
        set_text(ai->airport, "");
        ai->has_parking = FALSE;
        set_text(ai->from, nearest_airport(a.plan.front()).c_str());
        set_text(ai->to, nearest_airport(a.plan.back()).c_str());
        ai->has_schedule = TRUE;
        ai->departure_time = GetElapsedSimTimeSec();
        ai->arrival_time = ai->departure_time + meters / (kEnrouteKnots * 1852.0 / 3600.0);
        ai->current_waypoint = static_cast<int>(a.next);
    }
    // The ident of the airport within 20 km of the point nearest to it; empty when there is none.
    static std::string nearest_airport(const STANDIN_ATC_WAYPOINT& at) {
        constexpr double kReachMeters = 20000;
        std::string ident;
        double best = kReachMeters;
        FACILITY_AIRPORT_ID airport{};
        for (int i = 0; standin_facilities_world_airport(i, &airport); ++i) {
            const double d = distance_meters(at.latitude, at.longitude, airport.latitude, airport.longitude);
            if (d < best) best = d, ident.assign(airport.ident, strnlen(airport.ident, sizeof airport.ident));
        }
        return ident;
    }
    // A waypoint list its AI was given since the last frame: flown from its first waypoint.
    static void take_waypoints(Aircraft& a, const STANDIN_TRAFFIC_AI& ai) {
        if (ai.waypoint_lists == a.lists) return;
        a.lists = ai.waypoint_lists;
        const int n = standin_aircraft_traffic_ai_waypoints(a.id, nullptr, 0);
        std::vector<BYTE> records(static_cast<size_t>(n > 0 ? n : 0) * 72);
        standin_aircraft_traffic_ai_waypoints(a.id, records.data(), n);
        a.plan.clear();
        a.speeds.clear();
        for (int i = 0; i < n; ++i) {
            const BYTE* r = records.data() + static_cast<size_t>(i) * 72;
            LONGLONG lat, alt;
            unsigned long long lon;
            double speed;
            std::memcpy(&lat, r, 8);
            std::memcpy(&lon, r + 8, 8);
            std::memcpy(&alt, r + 16, 8);
            std::memcpy(&speed, r + 52, 8);
            const double latitude = static_cast<double>(lat) / 4294967296.0 / kMetresPerDegreeLatitude;
            const double longitude = std::remainder(static_cast<double>(lon) * 1.951563910473908e-17, 360.0);
            if (!(std::fabs(latitude) <= 90.0)) continue;  // no place on the earth
            a.plan.push_back({latitude, longitude, static_cast<double>(alt) / 4294967296.0 / 0.3048});
            a.speeds.push_back(std::isfinite(speed) && speed > 0 ? speed : 0.0);
        }
        a.next = 0;
        a.motion = a.plan.empty() ? a.motion : Motion::Waypoints;
    }
    static void set_airspeed(ISimObject* sim, double knots) {
        if (!sim) return;
        sim->WriteNumber(kVariableAirspeedTrue, kUnitsKnots, knots, 0);
        sim->WriteNumber(kVariableAirspeedIndicated, kUnitsKnots, knots, 0);
    }
    // The AI's end of a plan or a list: at its last waypoint, at the plan's airport if it has one.
    static void arrived(STANDIN_TRAFFIC_AI& ai, Motion was) {
        ai.current_waypoint = -1;
        set_text(ai.state, "Arrived");
        if (was == Motion::Plan) set_text(ai.airport, ai.to);
    }
    void move(Aircraft& a, double seconds) {
        STANDIN_TRAFFIC_AI* ai = standin_aircraft_traffic_ai(a.id);
        if (!ai) return;  // released: its client flies it
        take_waypoints(a, *ai);
        if (a.motion == Motion::Stays) return;
        // Null while the aircraft has no simulation: its variables read 0 and take no writes.
        ISimObject* sim = a.container->GetSimObject();
        // A waypoint's own speed, else the speed its AI desires.
        if (a.motion == Motion::Waypoints && a.speeds[a.next] > 0)
            set_airspeed(sim, a.speeds[a.next]);
        else if (!std::isnan(ai->desired_speed))
            set_airspeed(sim, ai->desired_speed);
        if (!std::isnan(ai->desired_heading) && a.motion == Motion::Heading && sim)
            sim->WriteNumber(kVariableHeading, kUnitsRadians, ai->desired_heading * kRadiansPerDegree, 0);
        const Motion was = a.motion;
        fly_on(a, sim, seconds, ai->waypoints_wrap != FALSE);
        if (a.motion == Motion::Plan || a.motion == Motion::Waypoints)
            ai->current_waypoint = static_cast<int>(a.next);
        else if (was != a.motion)
            arrived(*ai, was);
    }
    void fly_on(Aircraft& a, ISimObject* sim, double seconds, bool wraps) {
        // A speed a client wrote is taken as it is, but a frame never flies past half the world.
        double meters = std::fmin(number(sim, kVariableAirspeedTrue, kUnitsMetersPerSecond) * seconds, kHalfTurnMeters);
        if (!(meters > 0)) return;  // standing still: nothing more to read
        double latitude = number(sim, kVariableLatitude, kUnitsDegrees);
        double longitude = number(sim, kVariableLongitude, kUnitsDegrees);
        double altitude = number(sim, kVariableAltitude, kUnitsFeet);
        double heading = number(sim, kVariableHeading, kUnitsRadians);
        // An aircraft on a plan or a list turns at each waypoint it reaches for the next; at the last it stays
        // (a list that wraps starts again). A list's waypoints all in one place end it at once.
        for (size_t reached = 0; a.motion == Motion::Plan || a.motion == Motion::Waypoints; ++reached) {
            const STANDIN_ATC_WAYPOINT& to = a.plan[a.next];
            const double left = distance_meters(latitude, longitude, to.latitude, to.longitude);
            heading = bearing(latitude, longitude, to.latitude, to.longitude);
            if (left > meters) {
                altitude += (to.altitude_feet - altitude) * meters / left;
                break;
            }
            latitude = to.latitude, longitude = to.longitude, altitude = to.altitude_feet, meters -= left;
            const bool again = wraps && a.motion == Motion::Waypoints && reached < a.plan.size();
            if (++a.next >= a.plan.size()) {
                if (again)
                    a.next = 0;
                else
                    a.motion = Motion::Stays, meters = 0;
            }
        }
        double track = heading;
        if (a.motion == Motion::Heading) {
            if (frame_ >= a.air_due) a.air = air_at(latitude, longitude, altitude), a.air_due = frame_ + kAirFrames;
            drift(heading, seconds, a.air, &track, &meters);
            const double ground = standin_terrain_elevation(latitude, longitude) * kFeetPerMeter;
            const double rise = a.air.lift * seconds * kFeetPerMeter;
            if (rise > 0) altitude += rise;
            else if (altitude > ground) altitude = std::fmax(ground, altitude + rise);  // sinking air: to the ground
        }
        const double crab = heading - track;  // the nose keeps its angle to the track over the great circle
        fly(&latitude, &longitude, &track, meters);
        heading = std::fmod(track + crab + 4 * 3.14159265358979323846, 2 * 3.14159265358979323846);
        standin_aircraft_container_place_degrees(a.id, latitude, longitude, altitude, heading / kRadiansPerDegree);
    }

    DWORD refusal_ = 0;
    unsigned long long frame_ = 0;  // frames advanced
    std::vector<Aircraft> aircraft_;
    std::map<std::string, DWORD> parked_;  // aircraft parked at each airport, counted
};

Manager g_manager;

}  // namespace

MODULE_FUNCTION ITrafficManager* MODULE_CALL Traffic_GetTrafficManager(void) { return &g_manager; }

MODULE_FUNCTION void MODULE_CALL standin_traffic_set_parked_refusal(DWORD reason) { g_manager.set_refusal(reason); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_advance(DWORD frames) { g_manager.advance(frames); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_fly_plan(OBJID id, IATCFlightPlan* plan) { g_manager.fly_plan(id, plan); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_reset(void) { g_manager.reset(); }
