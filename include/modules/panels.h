// The panels module as the library calls it: its entry points. A module of its
// own (stand-in: standins/panels/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL panels_module_init(void);
MODULE_FUNCTION void MODULE_CALL panels_module_deinit(void);

// Runs a short calculator script (ANSI). Non-zero when it ran; *result, when
// given, gets the result text (the module's, valid until the next call) or stays null.
MODULE_FUNCTION BOOL MODULE_CALL execute_calculator_code(const char* script, void* reserved1, void* reserved2,
                                                         const char** result);

// The table of panel functions that add-on modules exporting "Panels" receive.
typedef struct PANELS_EXPORTS {
    DWORD size;  // of this record
    BOOL(MODULE_CALL* execute_calculator_code)(const char* script, void* reserved1, void* reserved2,
                                               const char** result);
} PANELS_EXPORTS;
MODULE_FUNCTION PANELS_EXPORTS* MODULE_CALL get_panels_export_ptr(void);
