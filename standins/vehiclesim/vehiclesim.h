// The vehicle-simulation module's interface as this library uses it.
#pragma once

#include <windows.h>

// The module exports undecorated stdcall names, and its import library offers
// them undecorated too: VEHICLESIM_NAME binds a caller's declaration to that name.
#ifdef VEHICLESIM_EXPORTS
#define VEHICLESIM_API extern "C" __declspec(dllexport)
#define VEHICLESIM_NAME(name)
#else
#define VEHICLESIM_API extern "C"
#define VEHICLESIM_NAME(name) __asm__("_" #name)
#endif

struct IUserSim;

// Reads one simulation variable in the given units into *value; index 0 for a
// variable without instances. The result is the module's own status.
typedef HRESULT(__stdcall* USERSIM_READ_VARIABLE)(IUserSim* self, DWORD variable, DWORD units, double* value,
                                                  DWORD index);

struct IUserSimVtbl {
    void* other_operations[75];  // operations 1 to 75, not used by this library
    USERSIM_READ_VARIABLE read_variable;  // operation 76
};

struct IUserSim {
    const IUserSimVtbl* vtbl;
};

// The user's simulation object, or null while there is none.
VEHICLESIM_API IUserSim* __stdcall UserSimGet(void) VEHICLESIM_NAME(UserSimGet);
