// Control surface of the facilities stand-in, for tests and the other stand-ins.
// Its calls go to the shared log (standins/log/control.h) under "facilities".
//
// The stand-in's world is read from a file (data/README.md gives its format)
// when the module is initialised: facilities.txt beside the DLL. The lists
// hand out the facilities of the world within 200 km of the user aircraft (its
// PLANE LATITUDE and PLANE LONGITUDE in degrees); each subscription is told of
// those that come into reach, and again of those that come back after they
// left it, at the checks the module makes every 15 simulation frames.
#pragma once

#include "modules/facilities.h"

// Reads the world from a file (null: facilities.txt beside the DLL); any
// failure leaves none. The line that says what was read, or why nothing was,
// is copied cut to size; true when the file was read.
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_load(const char* path, char* line, int size);
// Reads the world from a file's bytes in memory, as standin_facilities_load
// reads the file (the same parse), "memory" standing for its path.
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_parse(const char* bytes, int size, char* line, int line_size);
// Facilities of a kind in the world; airport index of the world; the airport of an ident (case ignored).
MODULE_FUNCTION int MODULE_CALL standin_facilities_world_count(int kind);
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_world_airport(int index, FACILITY_AIRPORT_ID* airport);
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_find_airport(const char* ident, FACILITY_AIRPORT_ID* airport);
// Tells every subscription of the facilities that came into reach since its last check; the callbacks made.
MODULE_FUNCTION int MODULE_CALL standin_facilities_check_reach(void);

// The facilities of a kind that the list functions hand out in place of those
// in reach (count records of the kind's layout, copied); false for an unknown kind.
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_set_list(int kind, const void* records, int count);
// The module adds facilities of a kind: every subscription of the kind is called
// with them, in subscription order. The number of callbacks made.
MODULE_FUNCTION int MODULE_CALL standin_facilities_add(int kind, const void* records, int count);
// Subscriptions currently held, of every kind.
MODULE_FUNCTION int MODULE_CALL standin_facilities_subscription_count(void);
// Forgets the lists set and the subscriptions; the world stays.
MODULE_FUNCTION void MODULE_CALL standin_facilities_reset(void);
