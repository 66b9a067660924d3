// The vehicle-simulation module as the library calls it: the user's simulation
// object and its variable-reading operation. A module of its own (stand-in:
// standins/vehiclesim/); the library imports it.
#pragma once

#include "modules/module_api.h"

typedef struct IUserSim IUserSim;

// Reads one simulation variable, in the given units, into *value; index 0 for a
// variable without instances. The result is the module's own status.
typedef HRESULT(MODULE_CALL* USERSIM_READ_VARIABLE)(IUserSim* self, DWORD variable, DWORD units, double* value,
                                                    DWORD index);

typedef struct IUserSimVtbl {
    void* other_operations[75];  // operations 1 to 75: not called by the library
    USERSIM_READ_VARIABLE read_variable;  // operation 76
} IUserSimVtbl;

struct IUserSim {
    const IUserSimVtbl* vtbl;
};

MODULE_FUNCTION void MODULE_CALL vehiclesim_module_init(void);
MODULE_FUNCTION void MODULE_CALL vehiclesim_module_deinit(void);

// The user's simulation object, or null while there is none.
MODULE_FUNCTION IUserSim* MODULE_CALL UserSimGet(void);

// A simulation variable's id.
typedef DWORD SIMVAR_ID;
// Non-zero when name (NUL-terminated) is a simulation variable, "NAME" or
// "NAME:index"; then *id and *index are set (index 0 without one).
MODULE_FUNCTION BOOL MODULE_CALL DecodeSimVar(const char* name, SIMVAR_ID* id, DWORD* index);
// Sets the state of the named marker; 0 when the marker was set.
MODULE_FUNCTION int MODULE_CALL SetMarkerState(const char* marker, DWORD state);
