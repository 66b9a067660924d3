// The aircraft-container module as the library calls it. A module of its own
// (stand-in: standins/aircraft/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL aircraft_module_init(void);
MODULE_FUNCTION void MODULE_CALL aircraft_module_deinit(void);
// Replaces the user's vehicle by the one of this title or path; the library
// passes null for both further arguments.
MODULE_FUNCTION void MODULE_CALL aircraft_create_user(const char* title, void* reserved1, void* reserved2);

// Containers by object id (objects.cxx of the stand-in).
#include "modules/sim_objects.h"
#ifdef __cplusplus
typedef void(MODULE_CALL* AIRCRAFT_CREATE_CALLBACK)(IAircraftContainer* container, void* context);
// A new container of that title, holding one reference for the caller; null
// when the title is unknown. The library passes (title, 1, 1, 0, 0, network
// mode, null, null, 1, 0).
MODULE_FUNCTION IAircraftContainer* MODULE_CALL aircraft_create(const char* title, DWORD a, DWORD b, OBJID id,
                                                                DWORD c, DWORD net_mode,
                                                                AIRCRAFT_CREATE_CALLBACK callback, void* context,
                                                                DWORD d, DWORD e);
// The container of that id (no reference added), or null.
MODULE_FUNCTION IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id);
#endif
MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void);
