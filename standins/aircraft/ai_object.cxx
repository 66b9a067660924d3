// The stand-in's AI object: the AI and traffic sides, a pilot, a schedule.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"

namespace {

std::mutex g_mutex;

class FlightPlanRecord final : public IAIFlightPlanRecord {
public:
    void add_ref() override { InterlockedIncrement(&references); }
    void release() override { InterlockedDecrement(&references); }  // lives with the stand-in
    const BYTE* Data() override { return bytes; }
    volatile LONG references = 0;
    BYTE bytes[AI_FLIGHT_PLAN_RECORD_SIZE] = {};
};

class Pilot final : public IAIPilot {
public:
    BOOL GetDesiredSpeed(int, double* value) override {
        if (!state.has_desired_speed) return FALSE;
        *value = state.desired_speed;
        return TRUE;
    }
    BOOL GetCurrentWaypoint(int* number) override {
        if (!state.has_waypoint) return FALSE;
        *number = state.waypoint;
        return TRUE;
    }
    BOOL GetDesiredHeading(int, double* value) override {
        if (!state.has_desired_heading) return FALSE;
        *value = state.desired_heading;
        return TRUE;
    }
    double GetGroundTurnSpeed(int) override { return state.ground_turn_speed; }
    double GetGroundTurnTime() override { return state.ground_turn_time; }
    double GetGroundCruiseSpeed(int) override { return state.ground_cruise_speed; }
    void SetGroundTurnSpeed(double value, int units) override {
        state.ground_turn_speed = value;
        standin::log_call("aircraft", "Pilot.SetGroundTurnSpeed(%.17g, %d)", value, units);
    }
    void SetGroundTurnTime(double value) override {
        state.ground_turn_time = value;
        standin::log_call("aircraft", "Pilot.SetGroundTurnTime(%.17g)", value);
    }
    void SetGroundCruiseSpeed(double value, int units) override {
        state.ground_cruise_speed = value;
        standin::log_call("aircraft", "Pilot.SetGroundCruiseSpeed(%.17g, %d)", value, units);
    }
    const char* GetStateText() override { return state.state; }
    BOOL GetCurrentAirport(char* ident, int size) override {
        if (!state.airport[0] || size <= 0) return FALSE;
        lstrcpynA(ident, state.airport, size);
        return TRUE;
    }
    BOOL GetAssignedRunway(int* number, int* designator) override {
        if (state.runway_number == 0) return FALSE;
        *number = state.runway_number;
        *designator = state.runway_designator;
        return TRUE;
    }
    BOOL GetAssignedParking(AI_PARKING* parking) override {
        if (!state.has_parking) return FALSE;
        *parking = state.parking;
        return TRUE;
    }
    STANDIN_AI_PILOT state{};
};

class AIObject final : public IAIObjectAI, public IAITraffic {
public:
    // IUnknown, shared by both sides.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IAIObjectAI) || IsEqualGUID(iid, IID_IUnknown))
            *out = static_cast<IAIObjectAI*>(this);
        else if (IsEqualGUID(iid, IID_IAITraffic))
            *out = static_cast<IAITraffic*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&references)); }

    IAIPilot* STDMETHODCALLTYPE GetPilot() override { return has_pilot ? &pilot : nullptr; }
    void STDMETHODCALLTYPE SetDesiredSpeed(double knots) override {
        desired_speed = knots;
        standin::log_call("aircraft", "AI.SetDesiredSpeed(%.17g)", knots);
    }
    void STDMETHODCALLTYPE SetDesiredHeading(double degrees) override {
        desired_heading = degrees;
        standin::log_call("aircraft", "AI.SetDesiredHeading(%.17g)", degrees);
    }
    void STDMETHODCALLTYPE SetWaypoints(DWORD count, const void* records, BOOL last, BOOL first) override {
        const auto* bytes = static_cast<const BYTE*>(records);
        waypoints.assign(bytes, bytes + static_cast<size_t>(count) * 72);
        last_flag = last;
        first_flag = first;
        standin::log_call("aircraft", "AI.SetWaypoints(%lu, %d, %d)", count, last, first);
    }

    BOOL STDMETHODCALLTYPE GetCurrentSchedule(AI_SCHEDULE* schedule) override {
        if (!has_schedule) return FALSE;
        schedule->departure_time = departure;
        schedule->arrival_time = arrival;
        schedule->record = nullptr;
        if (schedule_record) {
            record.add_ref();
            schedule->record = &record;
        }
        return TRUE;
    }
    IAIFlightPlanRecord* STDMETHODCALLTYPE GetFlightPlanRecord() override {
        if (!fallback_record) return nullptr;
        record.add_ref();
        return &record;
    }

    volatile LONG references = 0;
    bool has_pilot = false, has_schedule = false, schedule_record = false, fallback_record = false;
    Pilot pilot;
    FlightPlanRecord record;
    double departure = 0, arrival = 0;
    double desired_speed = NAN, desired_heading = NAN;
    std::vector<BYTE> waypoints;
    BOOL last_flag = FALSE, first_flag = FALSE;
};

AIObject g_ai;
bool g_ai_present = false;

}  // namespace

// The AI object the stand-in's controller hands out (sim_object.cxx), with a reference for the caller.
IUnknown* standin_ai_object_take() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ai_present) return nullptr;
    g_ai.AddRef();
    return static_cast<IAIObjectAI*>(&g_ai);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_configure(BOOL ai_object, BOOL pilot, BOOL schedule,
                                                              BOOL schedule_record, BOOL fallback_record) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ai_present = ai_object != 0;
    g_ai.has_pilot = pilot != 0;
    g_ai.has_schedule = schedule != 0;
    g_ai.schedule_record = schedule_record != 0;
    g_ai.fallback_record = fallback_record != 0;
    g_ai.desired_speed = g_ai.desired_heading = NAN;
    g_ai.waypoints.clear();
    g_ai.references = 0;
    g_ai.record.references = 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_set_pilot(const STANDIN_AI_PILOT* pilot) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ai.pilot.state = *pilot;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_pilot(STANDIN_AI_PILOT* pilot) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *pilot = g_ai.pilot.state;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_set_flight(double departure, double arrival, DWORD flight_rules,
                                                               const char* from, const char* to) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ai.departure = departure;
    g_ai.arrival = arrival;
    std::memset(g_ai.record.bytes, 0, sizeof g_ai.record.bytes);
    std::memcpy(g_ai.record.bytes + 8, &flight_rules, 4);
    lstrcpynA(reinterpret_cast<char*>(g_ai.record.bytes + 16), from ? from : "", 36);
    lstrcpynA(reinterpret_cast<char*>(g_ai.record.bytes + 52), to ? to : "", 36);
}

MODULE_FUNCTION double MODULE_CALL standin_aircraft_ai_desired_speed(void) { return g_ai.desired_speed; }
MODULE_FUNCTION double MODULE_CALL standin_aircraft_ai_desired_heading(void) { return g_ai.desired_heading; }

MODULE_FUNCTION int MODULE_CALL standin_aircraft_ai_waypoints(void* records, int max, BOOL* last_flag, BOOL* first_flag) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const int count = static_cast<int>(g_ai.waypoints.size() / 72);
    const int copied = count < max ? count : max;
    if (records && copied > 0) std::memcpy(records, g_ai.waypoints.data(), static_cast<size_t>(copied) * 72);
    if (last_flag) *last_flag = g_ai.last_flag;
    if (first_flag) *first_flag = g_ai.first_flag;
    return count;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_ai_references(void) {
    return static_cast<int>(g_ai.references + g_ai.record.references);
}
