// The traffic manager: makes its aircraft through the aircraft-container
// module, puts them into the scene world and keeps them until the world
// removes them; ATC aircraft get an AI controller that flies plans. At every
// simulation frame (1/30 s) its aircraft in flight move: an uncontrolled one
// along its heading at its true airspeed, an en-route one along its flight
// plan's waypoints. Parked and on-ground aircraft stay. Each frame starts from what the aircraft's variables
// say, so a client that writes its position, heading or airspeed steers it.
#include <cmath>
#include <vector>

#include "modules/graphics3d.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/atc/control.h"
#include "standins/facilities/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/earth.hxx"
#include "standins/traffic/control.h"

namespace {

constexpr const char* kModule = "traffic";
constexpr double kSecondsPerFrame = 1.0 / 30.0;
using standin::distance_meters, standin::kEarthMeters, standin::kRadiansPerDegree;
constexpr double kHalfTurnMeters = 2.0e7, kFeetPerMeter = 1 / 0.3048;
constexpr int kMostWaypoints = 1000;
constexpr double kEnrouteKnots = 250.0;  // the speed an en-route aircraft flies its plan at
// Variables and units of the aircraft module.
constexpr DWORD kVariableAirspeedTrue = 104, kVariableAirspeedIndicated = 106, kVariableLatitude = 139,
                kVariableLongitude = 140, kVariableAltitude = 141, kVariableHeading = 146;
constexpr int kUnitsFeet = 1, kUnitsDegrees = 65, kUnitsRadians = 66, kUnitsMetersPerSecond = 75, kUnitsKnots = 85;
// Parked-aircraft refusal: the world holds no airport of that ident.
constexpr DWORD kReasonUnknownAirport = 1;

enum class Motion { Stays, Heading, Plan };

struct Aircraft {
    IAircraftContainer* container;  // the reference aircraft_create gave
    OBJID id;
    Motion motion;
    std::vector<STANDIN_ATC_WAYPOINT> plan;
    size_t next = 0;  // the waypoint flown to
};

double number(OBJID id, DWORD variable, int units) {
    double value = 0;
    return standin_aircraft_container_number(id, variable, units, &value) && std::isfinite(value) ? value : 0.0;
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

// The manager hears of its aircraft leaving the scene world under this id, and lets go of them.
// {7C1B2E44-3F0A-4D8B-9E21-5A6C0D3F8B17}
constexpr GUID kRemovalListenerId = {0x7C1B2E44, 0x3F0A, 0x4D8B, {0x9E, 0x21, 0x5A, 0x6C, 0x0D, 0x3F, 0x8B, 0x17}};

class Manager : public ITrafficManager, public IObjectRemovalListener {
public:
    IAircraftContainer* __stdcall CreateUncontrolledAircraft(const char* title, const char* tail_number,
                                                             DWORD on_ground,
                                                             const TRAFFIC_POSITION* position) override {
        IAircraftContainer* container =
            position ? make(title, false, on_ground ? Motion::Stays : Motion::Heading) : nullptr;
        TRAFFIC_POSITION p = position ? *position : TRAFFIC_POSITION{};
        if (container) place(container, p);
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
        IAircraftContainer* container = why == 0 ? make(title, true, Motion::Stays) : nullptr;
        if (container)
            standin_aircraft_container_place_degrees(id_of(container), field.latitude, field.longitude,
                                                     field.altitude * kFeetPerMeter, 0.0);
        if (reason) *reason = why;
        standin::log_call(kModule, "CreateParkedATCAircraft(%s, %s, %s) = %lu, reason %lu", standin::text_arg(title),
                          standin::text_arg(tail_number), standin::text_arg(airport), id_of(container), why);
        return container;
    }
    IAircraftContainer* __stdcall CreateEnrouteATCAircraft(const char* title, const char* tail_number,
                                                           int flight_number, IATCFlightPlan* plan,
                                                           double plan_position, DWORD touch_and_go) override {
        IAircraftContainer* container = plan ? make(title, true, Motion::Plan) : nullptr;
        if (container) start_plan(aircraft_.back(), plan, plan_position);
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
        refusal_ = 0;
    }
    void advance(DWORD frames) {
        for (Aircraft& a : aircraft_)
            if (a.motion != Motion::Stays) move(a, frames * kSecondsPerFrame);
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
    IAircraftContainer* make(const char* title, bool atc, Motion motion) {
        IAircraftContainer* container = aircraft_create(title, 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
        if (!container) return nullptr;
        if (atc) standin_aircraft_give_ai_controller(id_of(container), 1);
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
    void move(Aircraft& a, double seconds) {
        // A speed a client wrote is taken as it is, but a frame never flies past half the world.
        double meters = std::fmin(number(a.id, kVariableAirspeedTrue, kUnitsMetersPerSecond) * seconds, kHalfTurnMeters);
        if (!(meters > 0)) return;  // standing still: nothing more to read
        double latitude = number(a.id, kVariableLatitude, kUnitsDegrees);
        double longitude = number(a.id, kVariableLongitude, kUnitsDegrees);
        double altitude = number(a.id, kVariableAltitude, kUnitsFeet);
        double heading = number(a.id, kVariableHeading, kUnitsRadians);
        // An en-route aircraft turns at each waypoint it reaches for the next; at the last it stays.
        while (a.motion == Motion::Plan) {
            const STANDIN_ATC_WAYPOINT& to = a.plan[a.next];
            const double left = distance_meters(latitude, longitude, to.latitude, to.longitude);
            heading = bearing(latitude, longitude, to.latitude, to.longitude);
            if (left > meters) {
                altitude += (to.altitude_feet - altitude) * meters / left;
                break;
            }
            latitude = to.latitude, longitude = to.longitude, altitude = to.altitude_feet, meters -= left;
            if (++a.next >= a.plan.size()) a.motion = Motion::Stays, meters = 0;
        }
        fly(&latitude, &longitude, &heading, meters);
        standin_aircraft_container_place_degrees(a.id, latitude, longitude, altitude, heading / kRadiansPerDegree);
    }

    DWORD refusal_ = 0;
    std::vector<Aircraft> aircraft_;
};

Manager g_manager;

}  // namespace

MODULE_FUNCTION ITrafficManager* MODULE_CALL Traffic_GetTrafficManager(void) { return &g_manager; }

MODULE_FUNCTION void MODULE_CALL standin_traffic_set_parked_refusal(DWORD reason) { g_manager.set_refusal(reason); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_advance(DWORD frames) { g_manager.advance(frames); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_fly_plan(OBJID id, IATCFlightPlan* plan) { g_manager.fly_plan(id, plan); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_reset(void) { g_manager.reset(); }
