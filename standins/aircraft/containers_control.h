// Control surface of the aircraft-container stand-in's objects by id, for tests.
// At start the world holds the user's object, id 1, with a simulation.
#pragma once

#include "modules/aircraft.h"

// Adds the object of this id, or changes the one there; with_simulation gives it a simulation.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_add(OBJID id, BOOL with_simulation);
// Removes the objects added above and gives the user's object its simulation back.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_objects_reset(void);
