// The scenario-director tool as the library calls it at shut-down. A module of
// its own (stand-in: standins/scenariodirector/); the library loads it only
// when the call is made (delay-loaded).
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL StagewrightDLLStop(void);
