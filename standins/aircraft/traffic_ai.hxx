// The AI controller of an aircraft the traffic module flies: what the container
// hands out (release, flight plans), the controller its simulation offers the
// datums (its AI object, reset), and the AI object: its AI side with the pilot
// and, for ATC aircraft, the traffic side with the schedule and the flight
// plan's record. What the traffic module and the clients tell it is its state
// (STANDIN_TRAFFIC_AI); main thread only, as both are.
#pragma once

#include <vector>

#include "modules/aircraft.h"
#include "standins/aircraft/control.h"

namespace standin {

class TrafficAI;

// The AI object; it lives, and counts its references, with its controller.
class TrafficAIObject final : public IAIObjectAI, public IAITraffic, public IAIPilot, public IAIFlightPlanRecord {
public:
    explicit TrafficAIObject(TrafficAI& controller) : controller_(controller) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The AI side.
    IAIPilot* STDMETHODCALLTYPE GetPilot() override { return this; }
    void STDMETHODCALLTYPE SetDesiredSpeed(double knots) override;
    void STDMETHODCALLTYPE SetDesiredHeading(double degrees) override;
    void STDMETHODCALLTYPE SetWaypoints(DWORD count, const void* records, BOOL last_flag, BOOL first_flag) override;
    // The traffic side (ATC aircraft only).
    BOOL STDMETHODCALLTYPE GetCurrentSchedule(AI_SCHEDULE* schedule) override;
    IAIFlightPlanRecord* STDMETHODCALLTYPE GetFlightPlanRecord() override;
    // The pilot.
    BOOL GetDesiredSpeed(int units, double* value) override;
    BOOL GetCurrentWaypoint(int* number) override;
    BOOL GetDesiredHeading(int units, double* value) override;
    double GetGroundTurnSpeed(int units) override;
    double GetGroundTurnTime() override;
    double GetGroundCruiseSpeed(int units) override;
    void SetGroundTurnSpeed(double value, int units) override;
    void SetGroundTurnTime(double value) override;
    void SetGroundCruiseSpeed(double value, int units) override;
    const char* GetStateText() override;
    BOOL GetCurrentAirport(char* ident, int size) override;
    BOOL GetAssignedRunway(int* number, int* designator) override;
    BOOL GetAssignedParking(AI_PARKING* parking) override;
    // The flight plan's record.
    void add_ref() override { AddRef(); }
    void release() override { Release(); }
    const BYTE* Data() override;

private:
    TrafficAI& controller_;
    BYTE record_[AI_FLIGHT_PLAN_RECORD_SIZE] = {};
};

class TrafficAI final : public IContainerAIController, public IAIFlightPlan, public IAIController {
public:
    TrafficAI(OBJID owner, bool atc);
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override;
    ULONG __stdcall AddRef() override { return ++count_; }
    ULONG __stdcall Release() override;
    HRESULT __stdcall ReleaseControl(DWORD a, DWORD b) override;
    HRESULT __stdcall SetFlightPlan(IATCFlightPlan* plan) override;
    // The datums' controller.
    IUnknown* GetAIObject() override;
    void Reset(const void* record36, DWORD airspeed, DWORD on_ground, DWORD flag) override;

    // Whether it still flies the aircraft: a released controller does not, and offers the datums nothing.
    bool flying() const { return !released_; }
    bool atc() const { return atc_; }
    OBJID owner() const { return owner_; }
    STANDIN_TRAFFIC_AI& state() { return state_; }
    const std::vector<BYTE>& waypoints() const { return waypoints_; }
    void set_waypoints(const BYTE* records, DWORD count, bool wraps);

private:
    ULONG count_ = 1;
    OBJID owner_;
    bool atc_;
    bool released_ = false;
    STANDIN_TRAFFIC_AI state_{};
    std::vector<BYTE> waypoints_;  // the last list of 72-byte records
    TrafficAIObject object_{*this};
};

}  // namespace standin
