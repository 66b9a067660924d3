// Control surface of the aircraft-container stand-in's objects, for tests.
// At start the world holds the user's object, id 1, with a simulation object.
#pragma once

#include "modules/aircraft.h"

// Adds (or replaces) the object of this id; with_simulation gives it a simulation object.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_add(OBJID id, BOOL with_simulation);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_remove(OBJID id);
// The user's object id, which must be an object of the world (0: no user object).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_set(OBJID id);
// Back to the start state.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_objects_reset(void);
