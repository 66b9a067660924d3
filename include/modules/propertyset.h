// The property-set module as the library calls it: its entry points. A module of its
// own (stand-in: standins/propertyset/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL propertyset_module_init(void);
MODULE_FUNCTION void MODULE_CALL propertyset_module_deinit(void);

#ifdef __cplusplus
#include <unknwn.h>

// The GUID property of a scenario's metadata that names its mission.
// {B382CA79-501C-471A-8827-FE80D194AEB8}
inline constexpr GUID kMissionGuidProperty = {
    0xB382CA79, 0x501C, 0x471A, {0x88, 0x27, 0xFE, 0x80, 0xD1, 0x94, 0xAE, 0xB8}};

// A set of properties (the scenario module's metadata, for one).
struct ISimPropertySet : IUnknown {
    // Non-zero with *value when the set holds a GUID property of that id.
    virtual BOOL __stdcall FindGuid(REFGUID property, GUID* value) = 0;
};

// The GUID property of the set (the library passes 0 for both further arguments); negative on failure.
MODULE_FUNCTION HRESULT MODULE_CALL SimPropertySet_GetGUID(ISimPropertySet* set, REFGUID property, DWORD reserved1,
                                                           DWORD reserved2, GUID* value);
#endif
