// The panels module as the library calls it: its entry points. A module of its
// own (stand-in: standins/panels/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL panels_module_init(void);
MODULE_FUNCTION void MODULE_CALL panels_module_deinit(void);

typedef struct AWIND AWIND;

#ifdef __cplusplus
// What decides hits on a panel's window in place of its pixels. Slot order is fixed.
struct IPanelHitObject {
    // x, y in panel pixels (the window's client point divided by the panel's scale).
    virtual BOOL MODULE_CALL HitTest(int x, int y) = 0;
};
#else
typedef struct IPanelHitObject IPanelHitObject;
#endif

// A panel's record as the library reads it.
typedef struct PANEL_WINDOW {
    float scale_x;  // window pixels per panel pixel
    float scale_y;
    IPanelHitObject* hit_object;  // null: the pixels decide
} PANEL_WINDOW;

// The panel record of an application window, or null when the window shows no panel.
MODULE_FUNCTION PANEL_WINDOW* MODULE_CALL get_panel_wnd(AWIND* window);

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
