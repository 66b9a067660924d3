// Control surface of the panels stand-in, for tests. Its calls go to the shared
// log (standins/log/control.h) under "panels".
#pragma once

#include "modules/panels.h"

// The window shows a panel of these scales; hit_answer -1 gives it no hit object,
// else a hit object answering hit_answer (its calls logged). Replaces an earlier panel.
MODULE_FUNCTION void MODULE_CALL standin_panels_set_panel(AWIND* window, float scale_x, float scale_y, int hit_answer);
// Forgets every panel.
MODULE_FUNCTION void MODULE_CALL standin_panels_reset(void);
