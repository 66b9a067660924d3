// Control surface of the visual-effects stand-in, for tests. Its calls go to
// the shared log (standins/log/control.h) under "visualeffects".
#pragma once

#include "modules/visualeffects.h"

// Effects running (started and not removed).
MODULE_FUNCTION int MODULE_CALL standin_visualeffects_running_count(void);
// Forgets the running effects; ids start at 1 again.
MODULE_FUNCTION void MODULE_CALL standin_visualeffects_reset(void);
