// Fonts, display devices and the splash window.
//
// Fonts: twelve application fonts by kind, cached, and fonts made from a
// specification text "face,height,charset,weight,italic" (separators ",", "/"
// or "\"), shared by reference count.
// Display devices: adapter names and mode lists from the 2D graphics module.
#pragma once

#include "appframe/base.h"

// Application font kinds 0 to 11; any other kind gives the system's fixed-pitch font.
#define APP_FONT_KIND_LAST 11

// The cached font of the kind, made on first use (null when it could not be made): 0.
// A kind above APP_FONT_KIND_LAST: the system's fixed-pitch font and -1.
APPFRAME_API DWORD APPFRAME_CALL app_font_get(DWORD kind, HFONT* font);
// The font the description names, made on first use, with one reference more: 0, or -1.
APPFRAME_API DWORD APPFRAME_CALL app_font_get_by_name(const char* specification, HFONT* font);
// Drops one reference; the last deletes the font: 0, or -1 when it was never requested.
APPFRAME_API DWORD APPFRAME_CALL app_font_release_by_name(const char* specification);
// Logical dots per inch of the main window's device / 96, fixed at the first call.
APPFRAME_API float APPFRAME_CALL GetDpiScaling(void);

// Entries (the closing null included) that the arrays of display_devices_get and
// display_device_modes_get must hold: the 2D graphics module lists at most 64 modes.
#define DISPLAY_LIST_CAPACITY 65

// The adapters' names as copies (the caller frees each with memory_free), then a
// null entry; count: the names. At most DISPLAY_LIST_CAPACITY entries are written.
APPFRAME_API void APPFRAME_CALL display_devices_get(int flag, char** names, int* count);
// The adapter's mode texts (the 2D graphics module's own), then a null entry; flag 0
// sets option bit 0 for the module. At most DISPLAY_LIST_CAPACITY entries are written.
APPFRAME_API void APPFRAME_CALL display_device_modes_get(int flag, const char* adapter, char** modes, int* count);
// The default settings of adapter 0. Without a display device the user is told and
// the settings are zero (flag 1). options and value may be null; hardware goes to the module.
APPFRAME_API void APPFRAME_CALL display_default_settings_get(int* flag, char* adapter, DWORD adapter_size, char* mode,
                                                             DWORD mode_size, unsigned long long* options,
                                                             unsigned long long* hardware, int* value);

// Non-zero: re-centres and shows the splash window when there is one; 0: closes it
// and waits for its thread.
APPFRAME_API void APPFRAME_CALL splash_show(int show);
// The splash window, or null.
APPFRAME_API HWND APPFRAME_CALL get_splash_hwnd(void);
