// The traffic module as the library calls it: its entry points. A module of its
// own (stand-in: standins/traffic/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL traffic_module_init(void);
MODULE_FUNCTION void MODULE_CALL traffic_module_deinit(void);

// The traffic manager (manager.cxx of the stand-in).
#include "modules/sim_objects.h"
#ifdef __cplusplus
// Position of an uncontrolled aircraft: LATLONALT, then pitch, bank, heading as 32-bit angles.
#pragma pack(push, 4)
typedef struct TRAFFIC_POSITION {
    LONGLONG lat;
    LONGLONG lon;
    LONGLONG alt;
    DWORD pitch;
    DWORD bank;
    DWORD heading;
} TRAFFIC_POSITION;
#pragma pack(pop)
static_assert(sizeof(TRAFFIC_POSITION) == 36, "36-byte position record");

// The containers it creates stay the manager's: no reference for the caller.
struct ITrafficManager {
    virtual IAircraftContainer* __stdcall CreateUncontrolledAircraft(const char* title, const char* tail_number,
                                                                     DWORD on_ground,
                                                                     const TRAFFIC_POSITION* position) = 0;
    // *reason: 0 on success, else 1 to 5.
    virtual IAircraftContainer* __stdcall CreateParkedATCAircraft(const char* title, const char* tail_number,
                                                                  const char* airport, DWORD* reason) = 0;
    virtual IAircraftContainer* __stdcall CreateEnrouteATCAircraft(const char* title, const char* tail_number,
                                                                   int flight_number, IATCFlightPlan* plan,
                                                                   double plan_position, DWORD touch_and_go) = 0;
};
MODULE_FUNCTION ITrafficManager* MODULE_CALL Traffic_GetTrafficManager(void);
#endif

// The traffic densities the traffic module keeps.
typedef struct _TrafficSettings {
    DWORD airline_density;
    DWORD general_aviation_density;
    DWORD ships_and_ferries_density;
    DWORD ifr_only;
} _TrafficSettings;
MODULE_FUNCTION void MODULE_CALL Traffic_GetSettings(_TrafficSettings* settings);
MODULE_FUNCTION void MODULE_CALL Traffic_SetSettings(const _TrafficSettings* settings);
