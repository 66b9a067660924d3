// The vehicle-simulation module, as far as the library calls it: the user's
// simulation object and its variable-reading operation. A module of its own;
// the library imports it.
#pragma once

#include <windows.h>

#if defined(VEHICLESIM_MODULE_BUILD)
#define VEHICLESIM_API __declspec(dllexport)
#else
#define VEHICLESIM_API __declspec(dllimport)
#endif
#define VEHICLESIM_CALL __stdcall

#ifdef __cplusplus
#define VEHICLESIM_EXTERN extern "C"
#else
#define VEHICLESIM_EXTERN
#endif
#define VEHICLESIM_FUNCTION VEHICLESIM_EXTERN VEHICLESIM_API

typedef struct IUserSim IUserSim;

// Reads one simulation variable, in the given units, into *value; index 0 for a
// variable without instances. The result is the module's own status.
typedef HRESULT(VEHICLESIM_CALL* USERSIM_READ_VARIABLE)(IUserSim* self, DWORD variable, DWORD units, double* value,
                                                        DWORD index);

typedef struct IUserSimVtbl {
    void* other_operations[75];  // operations 1 to 75: not called by the library
    USERSIM_READ_VARIABLE read_variable;  // operation 76
} IUserSimVtbl;

struct IUserSim {
    const IUserSimVtbl* vtbl;
};

VEHICLESIM_FUNCTION void VEHICLESIM_CALL vehiclesim_module_init(void);
VEHICLESIM_FUNCTION void VEHICLESIM_CALL vehiclesim_module_deinit(void);

// The user's simulation object, or null while there is none.
VEHICLESIM_FUNCTION IUserSim* VEHICLESIM_CALL UserSimGet(void);
