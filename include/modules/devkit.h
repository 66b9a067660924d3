// The development-kit module as the library calls it: the first module call of
// main-window creation and the last call of shut-down. A module of its own
// (stand-in: standins/devkit/); the library imports it.
#pragma once

#include "modules/module_api.h"

#ifdef __cplusplus
namespace VLX {
MODULE_DLL void MODULE_CALL InitVDK();
MODULE_DLL void MODULE_CALL DeinitVDK();
}  // namespace VLX
#endif
