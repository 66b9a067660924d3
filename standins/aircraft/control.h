// Control surface of the aircraft-container stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "aircraft", one text per
// operation on a container, e.g. "SetSimVar(2, 802, 146, 1, 0)".
//
// The user's container has id 1; created containers get 2, 3, ... in order.
#pragma once

#include "modules/aircraft.h"

// Whether the next aircraft_create calls fail (non-zero) or succeed.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_create_fails(int fails);
// Gives the container an AI controller (which offers the AI flight-plan
// interface when with_flight_plan is non-zero); 0 when there is no such container.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_give_ai_controller(OBJID id, int with_flight_plan);
// Takes the container's simulation away (it then answers null).
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_sim(OBJID id);
// The container's simulation stops offering its weapon system.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_weapon_system(OBJID id);
// The simulation's position (fixed point), orientation (radians) and network mode.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_place(OBJID id, LONGLONG lat, LONGLONG lon, LONGLONG alt,
                                                      double pitch, double bank, double heading, DWORD net_mode);
// An attach point of that name and transform (16 floats, column-major).
MODULE_FUNCTION int MODULE_CALL standin_aircraft_add_attach_point(OBJID id, const char* name, const float* matrix);
// The container stops offering its attach-point service.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_attach_points(OBJID id);
MODULE_FUNCTION int MODULE_CALL standin_aircraft_set_sim_var(OBJID id, DWORD variable, DWORD units, double value);
// The container's variable: non-zero when it has been set.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_get_sim_var(OBJID id, DWORD variable, DWORD units, double* value);
// Containers alive, the user's included.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_count(void);
// Creation succeeds again; ids start after the highest one alive (2 when none is).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_reset(void);
