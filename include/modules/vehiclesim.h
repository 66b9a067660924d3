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

// Damage that a weapon did (weapons.cxx of the stand-in): three object ids as the client sent them.
MODULE_FUNCTION HRESULT MODULE_CALL ReportWeaponInflictedDamage(DWORD first, DWORD second, DWORD third);

#ifdef __cplusplus
#include "modules/sim_objects.h"

// What the generic vehicle manager calls back for a vehicle driven by an
// external simulation; called on the main thread. Plain interface: neither
// queried nor counted. The values named "value" are the manager's own and are
// passed on unchanged.
struct IExternalSimCallbacks {
    virtual void __stdcall Create(REFGUID sim, OBJID object, DWORD value1, DWORD value2, const char* text) = 0;
    virtual void __stdcall Destroy(REFGUID sim, OBJID object) = 0;
    virtual void __stdcall Simulate(REFGUID sim, OBJID object, double value, DWORD value32, DWORD define_id) = 0;
    virtual void __stdcall LocationChanged(REFGUID sim, OBJID object, double value1, double value2, double value3,
                                           DWORD value4, DWORD value5) = 0;
    // TRUE when the event was passed on.
    virtual BOOL __stdcall Event(REFGUID sim, OBJID object, DWORD event, DWORD data) = 0;
};

// The module's manager of vehicles whose simulation runs elsewhere. One
// registration per GUID and kind: registering a GUID again fails until it is
// unregistered.
struct IGenericVehicleManager {
    virtual HRESULT __stdcall RegisterExternalSim(REFGUID sim, DWORD callback_mask, DWORD define_id,
                                                  IExternalSimCallbacks* callbacks) = 0;
    virtual HRESULT __stdcall RegisterExternalSecondarySim(REFGUID sim, DWORD callback_mask, DWORD define_id,
                                                           IExternalSimCallbacks* callbacks) = 0;
    virtual HRESULT __stdcall UnregisterExternalSim(REFGUID sim) = 0;
    virtual HRESULT __stdcall UnregisterExternalSecondarySim(REFGUID sim) = 0;
    // A vehicle driven by the simulation, with a reference for the caller, or null.
    // replace_user 1 makes it the user's vehicle.
    virtual IAircraftContainer* __stdcall CreateVehicle(REFGUID sim, const char* parameters, DWORD variable_count,
                                                        const char* container_title, DWORD replace_user) = 0;
};

// The manager, or null when the module offers none.
MODULE_FUNCTION IGenericVehicleManager* MODULE_CALL GetGenericVehicleManager(void);
#endif
