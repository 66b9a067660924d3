// Control surface of the development-kit stand-in, for tests. Its calls go to
// the shared log (standins/log/control.h) under "devkit".
#pragma once

#include "modules/devkit.h"

// Development-kit objects given out and not yet released.
MODULE_FUNCTION LONG MODULE_CALL standin_devkit_live_objects(void);
