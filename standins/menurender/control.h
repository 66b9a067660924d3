// Control surface of the menu-rendering stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "menurender".
#pragma once

#include "modules/menurender.h"

// The menu system exists from the module's load until DestroyMenuSystem; this
// makes a fresh one (no focus).
MODULE_FUNCTION void MODULE_CALL standin_menurender_create(void);
