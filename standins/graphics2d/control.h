// Control surface of the 2D graphics stand-in, for tests: scripted display
// devices in place of the monitors Windows reports, device and frame answers,
// the state the library left in each device, and the ordered log of calls.
#pragma once

#include "modules/graphics2d.h"

// One scripted monitor: its rectangle on the virtual screen, colour depth and name.
typedef struct STANDIN_G2D_DEVICE {
    RECT screen;
    int bits_per_pixel;
    char name[64];
} STANDIN_G2D_DEVICE;

// Replaces the monitors by these (count < 0: the monitors Windows reports again).
// Takes effect at once when a manager exists (a new device list), else at its creation.
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_script_devices(const STANDIN_G2D_DEVICE* devices,
                                                                           int count);
// Makes the manager now, for the given main window (null: the thread's QVWXMAIN
// window, as graphics2d_module_init does); FALSE when one exists already.
GRAPHICS2D_FUNCTION BOOL GRAPHICS2D_CALL standin_graphics2d_create_manager(HWND main_window);

enum STANDIN_G2D_PROPERTY {
    STANDIN_G2D_ACTIVE = 0,         // default 1
    STANDIN_G2D_LOST = 1,           // default 0
    STANDIN_G2D_FULL_REDRAW = 2,    // NeedsFullRedraw, default 0
    STANDIN_G2D_MENU_MODE = 3,      // NeedsMenuMode, default 0
    STANDIN_G2D_CONTEXT_BEGIN = 4,  // the drawing context's Begin answer, default 0
    STANDIN_G2D_REFUSE_CURRENT = 5  // SetCurrentDevice refuses this device, default 0
};
// FALSE for an unknown device or property.
GRAPHICS2D_FUNCTION BOOL GRAPHICS2D_CALL standin_graphics2d_device_set(int index, int property, int value);

typedef struct STANDIN_G2D_DEVICE_STATE {
    int id;
    int pending;
    RECT free_area;
    RECT region_box;  // bounding box of the device's region (empty when the region is)
    int presented;    // Present calls so far
    DWORD present_flags;  // of the last one
    HWND window;
    HWND attached;  // the last window attached
} STANDIN_G2D_DEVICE_STATE;
GRAPHICS2D_FUNCTION BOOL GRAPHICS2D_CALL standin_graphics2d_device_state(int index, STANDIN_G2D_DEVICE_STATE* state);

// The id of the current device, -1 when none.
GRAPHICS2D_FUNCTION int GRAPHICS2D_CALL standin_graphics2d_current_device(void);

// The rendering system's BeginFrame answer (default 1) and mode (default 0).
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_rendering_set(int begin_frame, int mode);
// The manager's status answer: 0 and -1 as given; any other value: 0 with devices, -1 without (default).
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_status_set(int status);
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_desktop_set(BOOL available);
// A key the Facade system consumes from now on.
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_facade_consume(UINT key);

// Each log entry is one call, written as "object.Operation(arguments) = result".
GRAPHICS2D_FUNCTION int GRAPHICS2D_CALL standin_graphics2d_log_count(void);
GRAPHICS2D_FUNCTION int GRAPHICS2D_CALL standin_graphics2d_log_get(int index, char* buffer, int size);
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_log_clear(void);
// A test's own entry among the calls (to see where its callbacks ran).
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_log_note(const char* text);

// Destroys the manager and forgets scripts, answers and the log.
GRAPHICS2D_FUNCTION void GRAPHICS2D_CALL standin_graphics2d_reset(void);
