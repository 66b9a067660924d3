// The rounds in flight: advanced at each simulation frame, dropped by the manager's reset.
#pragma once

#include "modules/aircraft.h"

void standin_vehiclesim_weapons_frame();
void standin_vehiclesim_weapons_reset();
// What an object does with an event delivered to it (the aircraft module's event listener).
void MODULE_CALL standin_vehiclesim_object_event(OBJID id, DWORD event, DWORD data);
