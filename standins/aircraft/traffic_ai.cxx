#include "standins/aircraft/traffic_ai.hxx"

#include <cmath>
#include <cstring>

#include "standins/aircraft/object_containers_control.h"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/log/module_log.hxx"

STANDIN_FLIGHT_PLAN_LISTENER standin_aircraft_flight_plan_listener();  // objects.cxx

namespace standin {
namespace {

constexpr const char* kModule = "aircraft";
constexpr int kUnitsKnots = 85, kUnitsDegrees = 65;
constexpr DWORD kVariableAirspeedTrue = 104, kVariableAirspeedIndicated = 106;
constexpr DWORD kAirspeedKept = 0xFFFFFFFE, kAirspeedOwn = 0xFFFFFFFF;
constexpr size_t kWaypointRecordBytes = 72;

// A value in one unit as another of its kind; as it is when either unit is not known or they differ in kind.
double convert(double value, int from, int to) {
    const UnitScale a = unit_scale(from), b = unit_scale(to);
    return a.kind >= 0 && a.kind == b.kind ? value * a.scale / b.scale : value;
}

double whole(LONGLONG value) { return static_cast<double>(value & ~static_cast<LONGLONG>(0xFFFF)); }

}  // namespace

HRESULT STDMETHODCALLTYPE TrafficAIObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IAIObjectAI) || IsEqualGUID(iid, IID_IUnknown))
        *out = static_cast<IAIObjectAI*>(this);
    else if (IsEqualGUID(iid, IID_IAITraffic) && controller_.atc())
        *out = static_cast<IAITraffic*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
ULONG STDMETHODCALLTYPE TrafficAIObject::AddRef() { return controller_.AddRef(); }
ULONG STDMETHODCALLTYPE TrafficAIObject::Release() { return controller_.Release(); }

void STDMETHODCALLTYPE TrafficAIObject::SetDesiredSpeed(double knots) {
    log_call(kModule, "AI.SetDesiredSpeed(%lu, %.17g)", controller_.owner(), knots);
    if (std::isfinite(knots) && knots >= 0) controller_.state().desired_speed = knots;
}
void STDMETHODCALLTYPE TrafficAIObject::SetDesiredHeading(double degrees) {
    log_call(kModule, "AI.SetDesiredHeading(%lu, %.17g)", controller_.owner(), degrees);
    if (std::isfinite(degrees)) controller_.state().desired_heading = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
}
void STDMETHODCALLTYPE TrafficAIObject::SetWaypoints(DWORD count, const void* records, BOOL last_flag, BOOL first_flag) {
    log_call(kModule, "AI.SetWaypoints(%lu, %lu, %d, %d)", controller_.owner(), count, last_flag, first_flag);
    if (records && count > 0) controller_.set_waypoints(static_cast<const BYTE*>(records), count, last_flag != FALSE);
}

BOOL STDMETHODCALLTYPE TrafficAIObject::GetCurrentSchedule(AI_SCHEDULE* schedule) {
    const STANDIN_TRAFFIC_AI& s = controller_.state();
    if (!schedule || !s.has_schedule) return FALSE;
    schedule->departure_time = s.departure_time;
    schedule->arrival_time = s.arrival_time;
    add_ref();
    schedule->record = this;
    return TRUE;
}
IAIFlightPlanRecord* STDMETHODCALLTYPE TrafficAIObject::GetFlightPlanRecord() {
    if (!controller_.state().has_schedule) return nullptr;
    add_ref();
    return this;
}
// The record: flight rules at byte 8, the departure ident at 16 and the arrival ident at 52.
const BYTE* TrafficAIObject::Data() {
    const STANDIN_TRAFFIC_AI& s = controller_.state();
    std::memset(record_, 0, sizeof record_);
    std::memcpy(record_ + 8, &s.flight_rules, 4);
    std::memcpy(record_ + 16, s.from, strnlen(s.from, sizeof s.from - 1));
    std::memcpy(record_ + 52, s.to, strnlen(s.to, sizeof s.to - 1));
    return record_;
}

BOOL TrafficAIObject::GetDesiredSpeed(int units, double* value) {
    const double knots = controller_.state().desired_speed;
    if (!value || std::isnan(knots)) return FALSE;
    *value = convert(knots, kUnitsKnots, units);
    return TRUE;
}
BOOL TrafficAIObject::GetCurrentWaypoint(int* number) {
    if (!number || controller_.state().current_waypoint < 0) return FALSE;
    *number = controller_.state().current_waypoint;
    return TRUE;
}
BOOL TrafficAIObject::GetDesiredHeading(int units, double* value) {
    const double degrees = controller_.state().desired_heading;
    if (!value || std::isnan(degrees)) return FALSE;
    *value = convert(degrees, kUnitsDegrees, units);
    return TRUE;
}
double TrafficAIObject::GetGroundTurnSpeed(int units) {
    return convert(controller_.state().ground_turn_speed, kUnitsKnots, units);
}
double TrafficAIObject::GetGroundTurnTime() { return controller_.state().ground_turn_time; }
double TrafficAIObject::GetGroundCruiseSpeed(int units) {
    return convert(controller_.state().ground_cruise_speed, kUnitsKnots, units);
}
void TrafficAIObject::SetGroundTurnSpeed(double value, int units) {
    log_call(kModule, "Pilot.SetGroundTurnSpeed(%lu, %.17g, %d)", controller_.owner(), value, units);
    if (std::isfinite(value)) controller_.state().ground_turn_speed = convert(value, units, kUnitsKnots);
}
void TrafficAIObject::SetGroundTurnTime(double value) {
    log_call(kModule, "Pilot.SetGroundTurnTime(%lu, %.17g)", controller_.owner(), value);
    if (std::isfinite(value)) controller_.state().ground_turn_time = value;
}
void TrafficAIObject::SetGroundCruiseSpeed(double value, int units) {
    log_call(kModule, "Pilot.SetGroundCruiseSpeed(%lu, %.17g, %d)", controller_.owner(), value, units);
    if (std::isfinite(value)) controller_.state().ground_cruise_speed = convert(value, units, kUnitsKnots);
}
const char* TrafficAIObject::GetStateText() { return controller_.state().state; }
BOOL TrafficAIObject::GetCurrentAirport(char* ident, int size) {
    const STANDIN_TRAFFIC_AI& s = controller_.state();
    if (!ident || size <= 0 || !s.airport[0]) return FALSE;
    lstrcpynA(ident, s.airport, size);
    return TRUE;
}
BOOL TrafficAIObject::GetAssignedRunway(int* number, int* designator) {
    const STANDIN_TRAFFIC_AI& s = controller_.state();
    if (!number || !designator || s.runway_number == 0) return FALSE;
    *number = s.runway_number;
    *designator = s.runway_designator;
    return TRUE;
}
BOOL TrafficAIObject::GetAssignedParking(AI_PARKING* parking) {
    const STANDIN_TRAFFIC_AI& s = controller_.state();
    if (!parking || !s.has_parking) return FALSE;
    *parking = s.parking;
    return TRUE;
}

TrafficAI::TrafficAI(OBJID owner, bool atc) : owner_(owner), atc_(atc) {
    state_.desired_speed = state_.desired_heading = NAN;
    state_.ground_turn_speed = 10.0;
    state_.ground_turn_time = 2.0;
    state_.ground_cruise_speed = 20.0;
    state_.current_waypoint = -1;
}

HRESULT __stdcall TrafficAI::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) *out = static_cast<IContainerAIController*>(this);
    else if (atc_ && iid == kAIFlightPlanIid) *out = static_cast<IAIFlightPlan*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG __stdcall TrafficAI::Release() {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

// Let go of: the traffic module flies it no more, and its datums find no AI.
HRESULT __stdcall TrafficAI::ReleaseControl(DWORD a, DWORD b) {
    log_call(kModule, "ReleaseControl(%lu, %lu, %lu)", owner_, a, b);
    released_ = true;
    return S_OK;
}

HRESULT __stdcall TrafficAI::SetFlightPlan(IATCFlightPlan* plan) {
    log_call(kModule, "SetFlightPlan(%lu, %s)", owner_, plan ? "plan" : "null");
    if (plan && standin_aircraft_flight_plan_listener()) standin_aircraft_flight_plan_listener()(owner_, plan);
    return plan ? S_OK : E_POINTER;
}

IUnknown* TrafficAI::GetAIObject() {
    object_.AddRef();
    return static_cast<IAIObjectAI*>(&object_);
}

// The record: latitude and altitude in metres (2^32 a metre), longitude (2^64 a turn), then pitch, bank and
// heading (2^32 a turn). The aircraft stands there and flies on from it at the airspeed.
void TrafficAI::Reset(const void* record36, DWORD airspeed, DWORD on_ground, DWORD flag) {
    if (!record36) return;
    LONGLONG lat, lon, alt;
    DWORD angles[3];
    std::memcpy(&lat, record36, 8);
    std::memcpy(&lon, static_cast<const BYTE*>(record36) + 8, 8);
    std::memcpy(&alt, static_cast<const BYTE*>(record36) + 16, 8);
    std::memcpy(angles, static_cast<const BYTE*>(record36) + 24, 12);
    const double latitude = whole(lat) / 4294967296.0 / 111130.55555555556;
    const double longitude = static_cast<double>(static_cast<unsigned long long>(lon) & ~0xFFFFull) *
                             1.951563910473908e-17;
    const double feet = whole(alt) / 4294967296.0 / 0.3048;
    const double heading = angles[2] / 11930464.711111112;
    log_call(kModule, "AIController.Reset(%lu, %.9g, %.9g, %.9g, %.9g, %lu, %lu, %lu)", owner_, latitude,
             longitude > 180.0 ? longitude - 360.0 : longitude, feet, heading, airspeed, on_ground, flag);
    if (std::fabs(latitude) > 90.0) return;
    standin_aircraft_container_place_degrees(owner_, latitude, longitude > 180.0 ? longitude - 360.0 : longitude,
                                             feet, heading);
    if (airspeed == kAirspeedKept || airspeed == kAirspeedOwn) return;
    const double knots = on_ground ? 0.0 : static_cast<double>(airspeed);
    standin_aircraft_container_set_number(owner_, kVariableAirspeedTrue, kUnitsKnots, knots);
    standin_aircraft_container_set_number(owner_, kVariableAirspeedIndicated, kUnitsKnots, knots);
}

void TrafficAI::set_waypoints(const BYTE* records, DWORD count, bool wraps) {
    constexpr DWORD kMostWaypoints = 1000;
    if (count > kMostWaypoints) count = kMostWaypoints;
    waypoints_.assign(records, records + count * kWaypointRecordBytes);
    state_.waypoints_wrap = wraps ? TRUE : FALSE;
    ++state_.waypoint_lists;
    state_.current_waypoint = 0;
}

}  // namespace standin
