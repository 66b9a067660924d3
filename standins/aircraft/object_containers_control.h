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
// An identity text of a further container's simulation (TITLE 500, ATC ID 503, ATC FLIGHT
// NUMBER 504; ATC TYPE 501 and ATC MODEL 502 where its title is an aircraft the module holds), as
// the module sets it: 0 when there is no such container or text.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_set_text(OBJID id, DWORD variable, const char* text);
// Attached objects (AttachChild of a simulation) placed where their parents are now: run at every
// simulation frame (the traffic module's). An attachment whose parent or child is gone is dropped.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_follow_attachments(void);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_attachments_reset(void);
// Whether the user's container exists (and so answers UserContainerGet and id 1).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_container_set(BOOL present);
// Only the user's container, present.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_containers_reset(void);

// Categories, as the world's searches and object events ask them of a
// container's simulation ("Airplane", "Helicopter", "Boat", "GroundVehicle",
// "Weapon" or anything else): the category of the containers created with a
// title from now on (null: back to "Airplane", every other title's), and the
// category of one container (0 when there is no such container).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_category_for_title(const char* title, const char* category);
MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_set_category(OBJID id, const char* category);
