// What start-up and the application functions ask of the system, replaceable
// by tests: memory, disk, session, locale, time zone, monitors, the install
// keys, the timer device, the debugger and the reset keys.
#pragma once

#include <windows.h>

#include <cstddef>

#include "appframe/application.h"

namespace shell {

// One monitor as the placement sees it: its record and planes x bits per pixel.
struct MonitorDesc {
    MONITORINFOEXA info;
    int colour_bits;
};

struct SystemQueries {
    ULONGLONG (*total_physical_memory)();
    // Free bytes available on the default folder's volume; false when unknown.
    bool (*free_disk_bytes)(ULONGLONG* bytes);
    bool (*remote_session)();
    UINT (*ansi_code_page)();
    // The system default locale's name; false when it cannot be had.
    bool (*system_locale_name)(wchar_t* name, int size);
    LCID (*user_default_lcid)();
    // The time-zone bias in minutes; false when the zone is unknown or the query failed.
    bool (*time_zone_bias)(long* bias);
    // The screen device context's planes x bits per pixel; false without one.
    bool (*screen_colour_bits)(int* bits);
    bool (*same_display_format)();
    // The monitors in enumeration order; at most capacity of them.
    size_t (*monitors)(MonitorDesc* out, size_t capacity);
    RECT (*virtual_screen)();
    // The monitor a null window is on (MONITOR_DEFAULTTONULL); false when none.
    bool (*preferred_monitor)(MONITORINFOEXA* out);
    // Whether the key under HKEY_LOCAL_MACHINE opens for reading.
    bool (*install_key_exists)(const char* path);
    // The timer device's minimum and maximum period; false when it cannot say.
    bool (*timer_caps)(UINT* minimum, UINT* maximum);
    bool (*debugger_present)();
    // Ctrl and Caps Lock both held down now.
    bool (*reset_keys_held)();
};

SystemQueries& system_queries();

}  // namespace shell
