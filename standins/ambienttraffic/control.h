// Control surface of the ambient-traffic stand-in, for tests. Its calls go to
// the shared log (standins/log/control.h) under "ambienttraffic".
#pragma once

#include "modules/ambienttraffic.h"

// Back to the densities at load (density.cxx).
MODULE_FUNCTION void MODULE_CALL standin_ambienttraffic_density_reset(void);
