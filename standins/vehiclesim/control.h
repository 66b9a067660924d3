// Control surface of the vehicle-simulation stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "vehiclesim":
// "UserSimGet() = user aircraft" or "= null", "read_variable(139, 67, 0) = <value>".
//
// The stand-in flies one user aircraft. Each known (variable, units) pair starts
// at a fixed value and changes by a fixed step per simulated frame; the frames
// advance only through standin_vehiclesim_advance. Unknown pairs read 0 and fail.
#pragma once

#include "modules/vehiclesim.h"

// Whether UserSimGet answers with the user aircraft (non-zero) or null.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_set_user_sim(int present);
// Advances the aircraft by the given number of frames.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_advance(DWORD frames);
// Fixes the value a (variable, units) pair reads from now on, whatever the frame.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_script(DWORD variable, DWORD units, double value);
// Back to frame 0 with the aircraft present, no scripted values.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_reset(void);

// Simulation-variable names and markers (simvars.cxx). DecodeSimVar knows a
// fixed list of names (its ids below); "NAME:n" gives index n (decimal, up to
// 4294967295). Markers "INNER", "MIDDLE", "OUTER" exist, state 0 until set.
#define STANDIN_SIMVAR_STRUCT_LATLONALT 28
#define STANDIN_SIMVAR_AIRSPEED_TRUE 104
#define STANDIN_SIMVAR_AIRSPEED_INDICATED 106
#define STANDIN_SIMVAR_PLANE_LATITUDE 139
#define STANDIN_SIMVAR_PLANE_LONGITUDE 140
#define STANDIN_SIMVAR_PLANE_ALTITUDE 141
#define STANDIN_SIMVAR_PLANE_ALT_ABOVE_GROUND 142
#define STANDIN_SIMVAR_PLANE_PITCH 143
#define STANDIN_SIMVAR_PLANE_BANK 144
#define STANDIN_SIMVAR_PLANE_HEADING 146
#define STANDIN_SIMVAR_PLANE_HEADING_MAGNETIC 147
#define STANDIN_SIMVAR_MAGVAR 148
#define STANDIN_SIMVAR_VERTICAL_SPEED 149
#define STANDIN_SIMVAR_GROUND_VELOCITY 150
#define STANDIN_SIMVAR_SIM_ON_GROUND 151
#define STANDIN_SIMVAR_GROUND_ALTITUDE 163
#define STANDIN_SIMVAR_GPS_GROUND_SPEED 164
#define STANDIN_SIMVAR_GPS_GROUND_TRUE_TRACK 165
#define STANDIN_SIMVAR_GENERAL_ENG_RPM 300
#define STANDIN_SIMVAR_TITLE 500
#define STANDIN_SIMVAR_ATC_TYPE 501
#define STANDIN_SIMVAR_ATC_MODEL 502
#define STANDIN_SIMVAR_ATC_ID 503
#define STANDIN_SIMVAR_ATC_FLIGHT_NUMBER 504
#define STANDIN_SIMVAR_ATC_AIRLINE 505
// An aircraft's systems (aircraft/systems.hxx).
#define STANDIN_SIMVAR_GEAR_HANDLE_POSITION 610
#define STANDIN_SIMVAR_FLAPS_HANDLE_INDEX 611
#define STANDIN_SIMVAR_FLAPS_HANDLE_PERCENT 612
#define STANDIN_SIMVAR_BRAKE_PARKING_POSITION 613
#define STANDIN_SIMVAR_THROTTLE_LEVER_POSITION 614
#define STANDIN_SIMVAR_AUTOPILOT_MASTER 615
#define STANDIN_SIMVAR_LIGHT_LANDING 616
#define STANDIN_SIMVAR_LIGHT_STROBE 617
#define STANDIN_SIMVAR_ELEVATOR_POSITION 618
#define STANDIN_SIMVAR_AILERON_POSITION 619
#define STANDIN_SIMVAR_RUDDER_POSITION 620
#define STANDIN_SIMVAR_TRAILING_EDGE_FLAPS_LEFT_PERCENT 621
#define STANDIN_SIMVAR_TRAILING_EDGE_FLAPS_RIGHT_PERCENT 622
#define STANDIN_SIMVAR_STALL_WARNING 623
#define STANDIN_SIMVAR_AUTOPILOT_ALTITUDE_LOCK 640
#define STANDIN_SIMVAR_AUTOPILOT_ALTITUDE_LOCK_VAR 641
#define STANDIN_SIMVAR_AUTOPILOT_HEADING_LOCK 642
#define STANDIN_SIMVAR_AUTOPILOT_HEADING_LOCK_DIR 643
#define STANDIN_SIMVAR_AUTOPILOT_AIRSPEED_HOLD 644
#define STANDIN_SIMVAR_AUTOPILOT_AIRSPEED_HOLD_VAR 645
#define STANDIN_SIMVAR_FUEL_TANK_LEFT_MAIN_QUANTITY 646
#define STANDIN_SIMVAR_FUEL_TANK_RIGHT_MAIN_QUANTITY 647
#define STANDIN_SIMVAR_FUEL_TANK_LEFT_MAIN_CAPACITY 648
#define STANDIN_SIMVAR_FUEL_TANK_RIGHT_MAIN_CAPACITY 649
#define STANDIN_SIMVAR_FUEL_TOTAL_QUANTITY 650
#define STANDIN_SIMVAR_FUEL_TOTAL_CAPACITY 651
#define STANDIN_SIMVAR_GENERAL_ENG_COMBUSTION 652
// The weather around an object (aircraft/ambient.hxx).
#define STANDIN_SIMVAR_AMBIENT_WIND_DIRECTION 630
#define STANDIN_SIMVAR_AMBIENT_WIND_VELOCITY 631
#define STANDIN_SIMVAR_AMBIENT_VISIBILITY 632
#define STANDIN_SIMVAR_AMBIENT_TEMPERATURE 633
#define STANDIN_SIMVAR_SEA_LEVEL_PRESSURE 634
#define STANDIN_SIMVAR_VELOCITY_WORLD 779
#define STANDIN_SIMVAR_INVERTED 783
#define STANDIN_SIMVAR_DESIGN_CRUISE_SPEED 918
// The state of a marker, -1 for a marker that does not exist.
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_marker_state(const char* marker);
// Markers back to state 0.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_markers_reset(void);

// The generic vehicle manager (vehicle_manager.cxx). Its calls go to the log:
// "RegisterExternalSim(<Data1 of the GUID, 8 hex digits>, mask, define id) = 0x<HRESULT>",
// the same for RegisterExternalSecondarySim, "UnregisterExternalSim(<Data1>) = 0x<HRESULT>",
// "CreateVehicle(<Data1>, params, variable count, title, replace user) = <object id, 0 for none>".
// At every simulation frame (standin_simscheduler_run_frames) the manager simulates the vehicles it made whose
// simulation is registered, each callback as the registration's mask asks (the bits below): a vehicle is
// announced once, at the first frame its simulation is registered, with Create (value 1 the variable count,
// value 2 the replace-user flag, the parameter text) and LocationChanged (latitude and longitude in degrees,
// altitude in feet, 0, 0); then Simulate every frame (1/30 s, the manager's frame count, the registration's
// define id); and Destroy at the first frame after its container is gone.
#define STANDIN_EXTSIM_CREATE 0x1
#define STANDIN_EXTSIM_DESTROY 0x2
#define STANDIN_EXTSIM_SIMULATE 0x4
#define STANDIN_EXTSIM_LOCATION_CHANGED 0x8
// An event delivered to a vehicle (TransmitClientEvent with its id) is heard by its simulation at the end of the
// next simulation frame, after that frame's other callbacks; at most 256 wait, a further one is dropped.
#define STANDIN_EXTSIM_EVENT 0x10
// Whether GetGenericVehicleManager answers with the manager (non-zero) or null.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_set(int present);
// Whether CreateVehicle makes nothing.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_create_fails(int fails);
// Registrations held (primary and secondary together).
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_registration_count(void);
// Fire a callback of the registration of that GUID (primary first, then
// secondary), as the manager would; 0 when the GUID has no registration. The
// Simulate callback gets the registration's define id; fire_event answers -1
// without a registration, else what the callback answered.
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_create(const GUID* sim, OBJID object, DWORD value1,
                                                               DWORD value2, const char* text);
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_destroy(const GUID* sim, OBJID object);
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_simulate(const GUID* sim, OBJID object, double value,
                                                                 DWORD value32);
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_location_changed(const GUID* sim, OBJID object,
                                                                         double value1, double value2, double value3,
                                                                         DWORD value4, DWORD value5);
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_event(const GUID* sim, OBJID object, DWORD event,
                                                              DWORD data);
// No registrations, the manager present, creation working, no user vehicle held.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_reset(void);

// Weapons (weapons.cxx), what the controls stand-in does with WEAPON_FIRE and COUNTERMEASURE_FIRE: the user
// aircraft fires a round of the hardpoint that AttachWeapon armed (false when it holds none), raising
// WeaponFired (357) and, 30 simulation frames later, WeaponDetonated (358); or drops a flare, raising
// CountermeasureFired (359). ReportWeaponInflictedDamage raises ObjectDamagedByWeapon (360) with its three ids.
MODULE_FUNCTION BOOL MODULE_CALL standin_vehiclesim_fire_weapon(DWORD hardpoint);
MODULE_FUNCTION BOOL MODULE_CALL standin_vehiclesim_fire_countermeasure(void);
