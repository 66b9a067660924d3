// The development-kit module as the library calls it: the first module call of
// main-window creation and the last call of shut-down. A module of its own
// (stand-in: standins/devkit/); the library imports it.
#pragma once

#include "modules/module_api.h"

#include <unknwn.h>

#ifdef __cplusplus
namespace VLX {
MODULE_DLL void MODULE_CALL InitVDK();
MODULE_DLL void MODULE_CALL DeinitVDK();
// The development-kit object of that interface id, with a reference for the
// caller; E_NOINTERFACE (out null) for an id the kit does not offer.
MODULE_DLL HRESULT MODULE_CALL GetVdk(REFGUID id, void** out);
}  // namespace VLX
#endif
