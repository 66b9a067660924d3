// The application: the object the host runs it through, the host callbacks,
// application events, the small application functions the modules call, and
// the record of globals shared with the other modules.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "appframe/base.h"

// The host's callbacks, copied by application_open (in this order).
typedef void(APPFRAME_CALL* APP_START_CALLBACK)(DWORD argument);  // always 1
typedef void(APPFRAME_CALL* APP_CLOSE_CALLBACK)(void);
typedef void(APPFRAME_CALL* APP_FRAME_CALLBACK)(void);
// Non-zero when the host handled the event.
typedef DWORD(APPFRAME_CALL* APP_EVENT_CALLBACK)(DWORD code, DWORD parameter, DWORD source_type, void* data);

typedef struct APPOPEN {
    APP_START_CALLBACK start_callback;
    APP_CLOSE_CALLBACK close_callback;
    APP_FRAME_CALLBACK frame_callback;
    APP_EVENT_CALLBACK event_callback;
} APPOPEN;

// The host's message function: the button pressed. The icon is always 101.
typedef int(APPFRAME_CALL* host_message_callback)(DWORD id, const char* text, const char* caption, UINT flags,
                                                  DWORD icon, HMODULE language_library);

// An 8-bit tag of where an event came from; passed through unread.
typedef BYTE EVENT_SOURCE_TYPE;

// Local date and time.
typedef struct DATETIME {
    WORD year, month, day, hour, minute, second;
} DATETIME;

// Application events the library raises besides the main window's.
#define APP_EVENT_WINDOW_ACTIVATE 0x20007
#define APP_EVENT_WINDOW_CLOSE 0x2000A
#define APP_EVENT_OUT_OF_MEMORY 0x2000C

// Start-up results of IApplication::Initialize besides 0 and -1.
#define APP_STARTUP_REFUSED 3
#define APP_STARTUP_HANDED_OVER 0x40002
#define APP_STARTUP_NOT_INSTALLED 0x10001

// The record of globals shared with the other modules. Only the fields the
// library itself uses are named; the rest belongs to the modules.
#pragma pack(push, 1)
typedef struct GLOBAL {
    BYTE reserved_0[285];
    BYTE view_select_state;  // 285: 2 once the user selects a view window with the mouse
    BYTE reserved_286[34];
    float client_event_delay;  // 320: 0.0 or 5.0
    BYTE reserved_324[380];
    DWORD load_builtin_plugins;  // 704: VelaLink_LaunchAddons loads the built-in plug-in modules
    BYTE reserved_708[20];
    DWORD sound_on;  // 728
    BYTE reserved_732[4];
    DWORD scenery_complexity;  // 736
    BYTE reserved_740[32];
    DWORD startup_dialog;  // 772: start-up runs the scenario start-up dialog
    BYTE reserved_776[188];
    DWORD swallow_rect_wheel;  // 964: mouse-rectangle wheel events are swallowed
    BYTE reserved_968[56];
} GLOBAL;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(GLOBAL) == 1024, "GLOBAL layout");
static_assert(offsetof(GLOBAL, view_select_state) == 0x11D, "GLOBAL layout");
static_assert(offsetof(GLOBAL, client_event_delay) == 0x140, "GLOBAL layout");
static_assert(offsetof(GLOBAL, load_builtin_plugins) == 0x2C0, "GLOBAL layout");
static_assert(offsetof(GLOBAL, sound_on) == 0x2D8, "GLOBAL layout");
static_assert(offsetof(GLOBAL, scenery_complexity) == 0x2E0, "GLOBAL layout");
static_assert(offsetof(GLOBAL, startup_dialog) == 0x304, "GLOBAL layout");
static_assert(offsetof(GLOBAL, swallow_rect_wheel) == 0x3C4, "GLOBAL layout");
static_assert(sizeof(APPOPEN) == 16, "APPOPEN layout");
static_assert(sizeof(DATETIME) == 12, "DATETIME layout");

// The application object. Slot order is fixed: no virtual destructor.
struct IApplication {
    virtual DWORD APPFRAME_CALL Initialize(HINSTANCE host_instance, int show_command, DWORD run_flag,
                                           host_message_callback message_callback, DWORD first_instance) = 0;
    virtual DWORD APPFRAME_CALL Shutdown() = 0;
    virtual DWORD APPFRAME_CALL Run() = 0;
    // Kind 0: the main window; any other kind: null.
    virtual HWND APPFRAME_CALL GetWindowHandle(DWORD kind) = 0;
};
#else
typedef struct IApplication IApplication;
#endif

APPFRAME_DATA GLOBAL g_ApplicationGlobals;

APPFRAME_API IApplication* APPFRAME_CALL GetApplication(void);

APPFRAME_API DWORD APPFRAME_CALL application_open(const APPOPEN* open);
APPFRAME_API DWORD APPFRAME_CALL application_close(void);
APPFRAME_API DWORD APPFRAME_CALL application_event(DWORD command, DWORD parameter, void* data);
APPFRAME_API DWORD APPFRAME_CALL application_event_source(DWORD command, DWORD parameter, EVENT_SOURCE_TYPE source,
                                                          void* data);
APPFRAME_API DWORD APPFRAME_CALL application_event_immediate(DWORD command, DWORD parameter);
APPFRAME_API DWORD APPFRAME_CALL application_event_source_immediate(DWORD command, DWORD parameter,
                                                                    EVENT_SOURCE_TYPE source);
APPFRAME_API DWORD APPFRAME_CALL application_exit(DWORD flag);
APPFRAME_API DWORD APPFRAME_CALL application_abort(void);
APPFRAME_API DWORD APPFRAME_CALL application_is_exiting(void);
APPFRAME_API DWORD APPFRAME_CALL application_visible(void);
APPFRAME_API void APPFRAME_CALL application_show_wait(DWORD flag);
// The host's next frame is due frame_due_us microseconds from now: the main loop's next turn ends its
// messages by then (the hand-over's drain with them), or at its own budget when that comes first. Good for
// one turn; the host's frame callback says it again each time it returns.
APPFRAME_API void APPFRAME_CALL application_frame_due(DWORD frame_due_us);
APPFRAME_API DWORD APPFRAME_CALL application_fullscreen_set(DWORD flag);
APPFRAME_API DWORD APPFRAME_CALL application_default_size(void);
APPFRAME_API DWORD APPFRAME_CALL application_date_time_get(DATETIME* date_time);
APPFRAME_API void APPFRAME_CALL application_data_get(HWND* main_window, HINSTANCE* host_instance);
APPFRAME_API const GUID* APPFRAME_CALL application_guid_get(void);
// application_exception_function_get: see crash.h.
APPFRAME_API void APPFRAME_CALL application_enable_popup_menus(DWORD flag);
APPFRAME_API DWORD APPFRAME_CALL application_get_popup_menus_enabled(void);
APPFRAME_API LRESULT APPFRAME_CALL application_process_key_message(UINT message, WPARAM wparam, LPARAM lparam);
APPFRAME_API DWORD_PTR APPFRAME_CALL application_launch_control_panel_applet(HWND owner, const char* applet, int show,
                                                                             BOOL wait, HANDLE* process);
APPFRAME_API HRESULT APPFRAME_CALL application_url_parameters_get(HWND window, DWORD context_id, char* buffer,
                                                                  DWORD size);

APPFRAME_API BOOL APPFRAME_CALL IsOkToCallModules(void);
APPFRAME_API DWORD APPFRAME_CALL BlockUserInputGet(void);
APPFRAME_API DWORD APPFRAME_CALL BlockUserInputSet(DWORD flag);
APPFRAME_API BOOL APPFRAME_CALL WindowDecorationsEnabled(void);
APPFRAME_API int APPFRAME_CALL ErrorMsgEx(DWORD id, const char* text, UINT flags);
APPFRAME_API int APPFRAME_CALL ErrorMsgExStr(const char* text, UINT flags);

APPFRAME_API DWORD APPFRAME_CALL dialog_show_modeless(HWND window, BOOL show);
APPFRAME_API BOOL APPFRAME_CALL dialog_pretranslate_message(MSG* message);

// Upper-case hexadecimal text to bytes and back; 0, or 0xFFFFFFFF at a character that is no digit.
APPFRAME_API DWORD APPFRAME_CALL ascii_to_blob(const char* text, BYTE* buffer, int count);
APPFRAME_API DWORD APPFRAME_CALL blob_to_ascii(const BYTE* bytes, int count, char* buffer);

// Kept for the modules that still call them; they do nothing.
APPFRAME_API void APPFRAME_CALL timer_register(void* timer, unsigned value);
APPFRAME_API void APPFRAME_CALL timer_start(void* timer);
APPFRAME_API void APPFRAME_CALL timer_stop(void* timer);
APPFRAME_API unsigned long long APPFRAME_CALL timer_tickrate(void);
