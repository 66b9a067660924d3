// The aircraft-container module as the library calls it. A module of its own
// (stand-in: standins/aircraft/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL aircraft_module_init(void);
MODULE_FUNCTION void MODULE_CALL aircraft_module_deinit(void);
// Replaces the user's vehicle by the one of this title or path; the library
// passes null for both further arguments.
MODULE_FUNCTION void MODULE_CALL aircraft_create_user(const char* title, void* reserved1, void* reserved2);

#ifdef __cplusplus
#include <unknwn.h>

// The AI controller of an object driven by AI. Slot order is fixed: no virtual destructor.
struct IAIController {
    // The controller's AI object, with a reference taken for the caller; null when there is none.
    virtual IUnknown* GetAIObject() = 0;
    // Resets the object to the 36-byte record of latitude, longitude, altitude
    // (fixed forms) and pitch, bank, heading (angle form); the library passes 1 as flag.
    virtual void Reset(const void* record36, DWORD airspeed, DWORD on_ground, DWORD flag) = 0;
};

// The simulation interface of a simulated object: what reading and writing its
// datums uses. Results are 0 for success unless said otherwise. Slot order is
// fixed: no virtual destructor.
struct ISimObject {
    virtual int ReadNumber(DWORD variable, int units, double* value, int index) = 0;
    virtual int ReadBytes(DWORD variable, void* buffer, int size, int index) = 0;
    virtual int ReadPosition(DWORD variable, LATLONALT* position, int index) = 0;
    virtual int Read24InUnits(DWORD variable, int units, void* out24, int index) = 0;
    virtual int WriteNumber(DWORD variable, int units, double value, int index) = 0;
    virtual int WriteBytes(DWORD variable, const void* data, int index) = 0;
    virtual LATLONALT CurrentPosition() = 0;
    // Non-zero when the object is driven through its AI controller.
    virtual int AITest() = 0;
    virtual IAIController* AIController() = 0;
    // position: longitude and latitude in radians, altitude in feet, in the order
    // longitude, altitude, latitude; orientation: pitch, heading, bank in radians.
    virtual void Place(const double position[3], const double orientation[3], int on_ground, int reserved) = 0;
    // Properties by name. Results 0 or above: found / success.
    virtual int PropertyLookup(int kind, const char* name, DWORD* id, int* index) = 0;
    virtual int PropertyReadText(DWORD id, char* buffer, int size, int index) = 0;
    virtual int PropertyRead24(DWORD id, int units, void* out24, int index) = 0;
    virtual int PropertyReadNumber(DWORD id, int units, double* value, int index) = 0;
    virtual int PropertyWriteText(DWORD id, const char* text, int index) = 0;
    virtual int PropertyWrite24(DWORD id, int units, const void* data24, int index) = 0;
    virtual int PropertyWriteNumber(DWORD id, int units, double value, int index) = 0;
};
#else
typedef struct ISimObject ISimObject;
#endif

#ifdef __cplusplus
// The AI side of an object's AI object, answered by QueryInterface.
// {DCAAEE21-0855-44E4-9A70-954E92898756}
inline constexpr GUID IID_IAIObjectAI = {0xDCAAEE21, 0x0855, 0x44E4, {0x9A, 0x70, 0x95, 0x4E, 0x92, 0x89, 0x87, 0x56}};
// {5396E70F-3897-40B9-AFD5-7053487D77F1}
inline constexpr GUID IID_IAITraffic = {0x5396E70F, 0x3897, 0x40B9, {0xAF, 0xD5, 0x70, 0x53, 0x48, 0x7D, 0x77, 0xF1}};

// An assigned parking space as the facilities module names it.
typedef struct AI_PARKING {
    DWORD name;
    DWORD number;
    DWORD type;
    DWORD suffix;
    DWORD side;
} AI_PARKING;

// The AI pilot of an AI object; it lives as long as its AI object. Slot order is fixed.
struct IAIPilot {
    // Each non-zero when the pilot has the value.
    virtual BOOL GetDesiredSpeed(int units, double* value) = 0;
    virtual BOOL GetCurrentWaypoint(int* number) = 0;
    virtual BOOL GetDesiredHeading(int units, double* value) = 0;
    virtual double GetGroundTurnSpeed(int units) = 0;
    virtual double GetGroundTurnTime() = 0;
    virtual double GetGroundCruiseSpeed(int units) = 0;
    virtual void SetGroundTurnSpeed(double value, int units) = 0;
    virtual void SetGroundTurnTime(double value) = 0;
    virtual void SetGroundCruiseSpeed(double value, int units) = 0;
    // The pilot's state as text; never null.
    virtual const char* GetStateText() = 0;
    // The ident of the airport the pilot is at (cut to size), or false.
    virtual BOOL GetCurrentAirport(char* ident, int size) = 0;
    virtual BOOL GetAssignedRunway(int* number, int* designator) = 0;
    virtual BOOL GetAssignedParking(AI_PARKING* parking) = 0;
};

struct IAIObjectAI : public IUnknown {
    virtual IAIPilot* STDMETHODCALLTYPE GetPilot() = 0;
    virtual void STDMETHODCALLTYPE SetDesiredSpeed(double knots) = 0;
    virtual void STDMETHODCALLTYPE SetDesiredHeading(double degrees) = 0;
    // count 72-byte waypoint records; the flags: bit 22 of the last waypoint's flags, bit 21 of the first's.
    virtual void STDMETHODCALLTYPE SetWaypoints(DWORD count, const void* records, BOOL last_flag, BOOL first_flag) = 0;
};

// A flight plan's record: flight-rules word at byte 8, departure ident (36
// bytes) at byte 16, arrival ident (36 bytes) at byte 52. Reference-counted.
struct IAIFlightPlanRecord {
    virtual void add_ref() = 0;
    virtual void release() = 0;
    virtual const BYTE* Data() = 0;  // 88 bytes
};
#define AI_FLIGHT_PLAN_RECORD_SIZE 88

typedef struct AI_SCHEDULE {
    double departure_time;  // seconds of simulation time
    double arrival_time;
    IAIFlightPlanRecord* record;  // with a reference for the caller, or null
} AI_SCHEDULE;

struct IAITraffic : public IUnknown {
    // Non-zero with the current schedule.
    virtual BOOL STDMETHODCALLTYPE GetCurrentSchedule(AI_SCHEDULE* schedule) = 0;
    // The flight plan's record with a reference for the caller, or null.
    virtual IAIFlightPlanRecord* STDMETHODCALLTYPE GetFlightPlanRecord() = 0;
};
#endif

// Containers by object id (objects.cxx of the stand-in).
#include "modules/sim_objects.h"
#ifdef __cplusplus
typedef void(MODULE_CALL* AIRCRAFT_CREATE_CALLBACK)(IAircraftContainer* container, void* context);
// A new container of that title, holding one reference for the caller; null
// when the title is unknown. The library passes (title, 1, 1, 0, 0, network
// mode, null, null, 1, 0).
MODULE_FUNCTION IAircraftContainer* MODULE_CALL aircraft_create(const char* title, DWORD a, DWORD b, OBJID id,
                                                                DWORD c, DWORD net_mode,
                                                                AIRCRAFT_CREATE_CALLBACK callback, void* context,
                                                                DWORD d, DWORD e);
// The container of that id (no reference added), or null.
MODULE_FUNCTION IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id);
// The user's container, or null while there is none.
MODULE_FUNCTION IAircraftContainer* MODULE_CALL UserContainerGet(void);
#endif
MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void);
