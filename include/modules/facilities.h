// The facilities module as the library calls it: its entry points. A module of its
// own (stand-in: standins/facilities/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL facilities_module_init(void);
MODULE_FUNCTION void MODULE_CALL facilities_module_deinit(void);

// A runway's ident ("09L") as text cut to size and terminated; designator 0
// none, 1 L, 2 R, 3 C, 4 W. The characters written.
MODULE_FUNCTION int MODULE_CALL FormatRunwayIdent(int number, int designator, char* text, int size);
// A parking space's name ("Gate B 12") from its name code, number, type and
// further fields, as text cut to size and terminated. The characters written.
MODULE_FUNCTION int MODULE_CALL FormatParkingSpaceName(DWORD name, DWORD number, DWORD type, DWORD suffix, DWORD side,
                                                       char* text, int size);
