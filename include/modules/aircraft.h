// The aircraft-container module as the library calls it. A module of its own
// (stand-in: standins/aircraft/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL aircraft_module_init(void);
MODULE_FUNCTION void MODULE_CALL aircraft_module_deinit(void);
// Replaces the user's vehicle by the one of this title or path; the library
// passes null for both further arguments.
MODULE_FUNCTION void MODULE_CALL aircraft_create_user(const char* title, void* reserved1, void* reserved2);

// Objects of the world by OBJID, each held by a container.
typedef DWORD OBJID;
#ifdef __cplusplus
class IAircraftContainer {
public:
    virtual OBJID STDMETHODCALLTYPE GetObjectId() = 0;
    // The object's simulation object, or null when it has none.
    virtual void* STDMETHODCALLTYPE GetSim() = 0;
};
#else
typedef struct IAircraftContainer IAircraftContainer;
#endif
// The user's object id (0 when there is no user object).
MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void);
// The container of an object, or null when no object has the id.
MODULE_FUNCTION IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id);
