// Control surface of the 2D graphics stand-in, for tests: scripted display
// devices in place of the monitors Windows reports, device and frame answers,
// and the state the library left in each device. Its calls go to the shared
// log (standins/log/control.h) under "graphics2d", written as
// "function(arguments) = result" or "object.Operation(arguments) = result"
// (objects: manager, device <id>, context <id>, rendering, facade).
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
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_script_devices(const STANDIN_G2D_DEVICE* devices,
                                                                           int count);
// Makes the manager now, for the given main window (null: the thread's QVWXMAIN
// window, as graphics2d_module_init does); FALSE when one exists already.
MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_create_manager(HWND main_window);

enum STANDIN_G2D_PROPERTY {
    STANDIN_G2D_ACTIVE = 0,         // default 1
    STANDIN_G2D_LOST = 1,           // default 0
    STANDIN_G2D_FULL_REDRAW = 2,    // NeedsFullRedraw, default 0
    STANDIN_G2D_MENU_MODE = 3,      // NeedsMenuMode, default 0
    STANDIN_G2D_CONTEXT_BEGIN = 4,  // the drawing context's Begin answer, default 0
    STANDIN_G2D_REFUSE_CURRENT = 5, // SetCurrentDevice refuses this device, default 0
    STANDIN_G2D_OPTIONS = 6,        // bits get_hardware_settings sets in the option word, default 0
    STANDIN_G2D_SURFACE_FORMAT = 7, // pixel format of the device's surface (2, 3 or 6), default 6
    STANDIN_G2D_LOCK_FAILS = 8,     // LockSurface fails, default 0
    STANDIN_G2D_HOLDS_BUFFER = 9    // CanHoldBuffer answer, default 0
};
// FALSE for an unknown device or property.
MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_set(int index, int property, int value);

// The device's mode list for get_hardware_mode_list (default: its own mode text);
// FALSE for an unknown device or more than GRAPHICS2D_MODE_LIST_MAX modes.
MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_modes(int index, const char* const* modes, int count);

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
MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_state(int index, STANDIN_G2D_DEVICE_STATE* state);

// The device's surface as LockSurface hands it out (made on first lock or here,
// zero-filled, the device's size); FALSE for an unknown device.
MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_surface(int index, IMAGE2* out);

// The id of the current device, -1 when none.
MODULE_FUNCTION int MODULE_CALL standin_graphics2d_current_device(void);

// The rendering system's BeginFrame answer (default 1) and mode (default 0).
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_rendering_set(int begin_frame, int mode);
// The manager's status answer: 0 and -1 as given; any other value: 0 with devices, -1 without (default).
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_status_set(int status);
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_desktop_set(BOOL available);
// A key the Facade system consumes from now on.
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_facade_consume(UINT key);

// The work area of a device's monitor (null: the whole monitor, the default).
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_work_area(int index, const RECT* work);

// Destroys the manager and forgets scripts and answers.
MODULE_FUNCTION void MODULE_CALL standin_graphics2d_reset(void);
// The manager's GetDevice calls so far, and in under_wait_cursor those made while the calling
// thread's cursor was the wait cursor (IDC_WAIT); -1 without a manager.
MODULE_FUNCTION int MODULE_CALL standin_graphics2d_device_lookups(int* under_wait_cursor);
