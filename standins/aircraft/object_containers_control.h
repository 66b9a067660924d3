// Control surface of the aircraft-container stand-in's containers, for tests.
//
// The user's container has id 1 and holds the stand-in's simulated object
// (control.h), whose current position is the container's. Further containers
// are added here; each holds a simulation of its own that keeps the numbers
// written into it (reading one never written fails) and nothing else.
#pragma once

#include "modules/aircraft.h"

// A container at that position, with or without a simulation; replaces one of the same id.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_add(OBJID id, const LATLONALT* position,
                                                                BOOL with_simulation);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_remove(OBJID id);
// A number of a further container's simulation; false when it was never set.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_set_number(OBJID id, DWORD variable, int units,
                                                                       double value);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_container_number(OBJID id, DWORD variable, int units,
                                                                   double* value);
// Whether the user's container exists (and so answers UserContainerGet and id 1).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_container_set(BOOL present);
// Only the user's container, present.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_containers_reset(void);
