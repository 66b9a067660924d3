// The main window (class QVWXMAIN): the top-level window that carries the whole
// simulator, its object IMainWindow, and the library's private window messages.
#pragma once

#include "appframe/base.h"
#include "appframe/paths.h"

#include <shellapi.h>

// Private window messages of the library (WM_USER + 100 onward). The numbers are
// shared with the other modules. 0x469, 0x46D, 0x471 to 0x473, 0x476 and 0x477
// are not used; nobody sends 0x46E.
enum {
    WM_SIM_PRETRANSLATE = 0x464,       // to a modeless dialog, before it is offered a message
    WM_SIM_MOUSE_POLL = 0x465,         // main window: poll mouse input slot wParam
    WM_SIM_UPDATE = 0x466,             // child and 3D-dialog windows: redraw
    WM_SIM_RESTYLE = 0x467,            // apply the AWIND's dock state, style and visibility
    WM_SIM_DIALOG_KEY = 0x468,         // mouse rectangles: pseudo message of a key press
    WM_SIM_MENU_CLOSED = 0x46A,        // child windows: a context menu closed
    WM_SIM_STARTED = 0x46B,            // main window: start-up is complete
    WM_SIM_RECOMPUTE_BUFFER = 0x46C,   // child windows: re-make the back buffer
    WM_SIM_DEVICE_RESTORE = 0x46F,     // main window: restore the display devices
    WM_SIM_FATAL_EXCEPTION = 0x470,    // main window: a fault is about to be reported; answered 0
    WM_SIM_DIALOG_CLOSE = 0x474,       // 3D-dialog window: close
    WM_SIM_DOCK_TEMPORARILY = 0x475,   // child and float frame windows
    WM_SIM_CONTEXT_MENU = 0x478,       // child and 3D-dialog windows: deferred context menu
    WM_SIM_VIEW_RESIZED = 0x479,       // overlay child windows
    WM_SIM_REUNDOCK = 0x47A,           // child and float frame windows
    WM_SIM_DEVICE_CHANGE = 0x47B,      // main window: raises APP_EVENT_DEVICE_CHANGE
    WM_SIM_SKIP_PAINT = 0x47C,         // child windows
    WM_SIM_TOUCH_DOWN = 0x47D,         // child windows
    WM_SIM_TOUCH_UP = 0x47E,
    WM_SIM_TOUCH_MOVE = 0x47F,
    WM_SIM_EVENT = 0x480,              // main window: deferred application event (wParam: the id of its record)
};

// Application events that the main window raises through the host's event callback.
#define APP_EVENT_MODAL_BEGIN 0x20004
#define APP_EVENT_MODAL_END 0x20005
#define APP_EVENT_APP_ACTIVATE 0x2000B
#define APP_EVENT_OPEN_FILE_PENDING 0x2000D
#define APP_EVENT_SIZEMOVE_BEGIN 0x20017
#define APP_EVENT_SIZEMOVE_END 0x20018
#define APP_EVENT_MEDIA_ARRIVAL 0x20019
#define APP_EVENT_MEDIA_REMOVAL 0x2001A
#define APP_EVENT_DEVICE_CHANGE 0x2001B
#define APP_EVENT_OPEN_FILE 0x20028
#define APP_EVENT_CLOSE_REQUEST 0x100C4

// Menu commands of the main window.
#define MAIN_COMMAND_DEFAULT_SIZE 4355  // with Shift: the client area becomes 1024 x 720
#define MAIN_COMMAND_CLOSE_REQUEST 4362 // application_exit's close request
#define MAIN_COMMAND_FULL_SCREEN 5377   // the host's full-screen command (Alt+Enter)
#define MAIN_COMMAND_OPEN_HELP_LINK 5738

// The tag of the WM_COPYDATA block with which a second instance hands over its command line.
#define COPYDATA_COMMAND_LINE 0x20000001

// The record of APP_EVENT_OPEN_FILE: the scenario file handed over by a second instance.
typedef struct APP_OPEN_FILE {
    FILETYPE type;  // 39
    char path[MAX_PATH];
} APP_OPEN_FILE;

#ifdef __cplusplus
static_assert(sizeof(APP_OPEN_FILE) == 264, "APP_OPEN_FILE layout");

// The main window's object. Slot order is fixed: no virtual destructor.
struct IMainWindow {
    virtual BOOL IsDesktopAvailable() = 0;
    // Asks the 2D graphics module, keeps and returns the answer.
    virtual BOOL CheckDesktopAvailable() = 0;
    // Minimised, or still at 20000, 20000 or beyond (a window dragged there is moved back first).
    virtual BOOL IsOffscreen() = 0;
    virtual BOOL CanRender() = 0;
    virtual BOOL UpdateVisibility() = 0;
    virtual BOOL IsVisible() = 0;
    virtual BOOL IsActive() = 0;
    virtual void Park() = 0;
    virtual void RestorePlacement() = 0;
    // kind 1 (menu, nested) or 2 (modal); other kinds do nothing.
    virtual void SetMode(int kind, BOOL on) = 0;
    // 0 none, 1 menu, 2 modal.
    virtual int GetMode() = 0;
    virtual void GetClientRect(RECT* rect) = 0;
    virtual void GetWindowRect(RECT* rect) = 0;
    virtual void SetWindowRect(int left, int top, int right, int bottom) = 0;
    virtual void BeginModal() = 0;
    virtual void EndModal() = 0;
    virtual void ShowFloatWindows() = 0;
    virtual void SetFocus() = 0;
    virtual BOOL IsModal() = 0;
    virtual void SetModal(BOOL modal) = 0;
    virtual void EnterFullScreen() = 0;
    virtual void LeaveFullScreen() = 0;
    // The main window is the owner when the given one is no window.
    virtual HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                                   const char* folder, int show) = 0;
    virtual BOOL ShellExecuteEx(SHELLEXECUTEINFOA* info) = 0;
    // True when the menu bar's keyboard handling consumed the message.
    virtual BOOL PreTranslateMessage(MSG* message) = 0;
    // Places the window after the delay; the thread's handle belongs to the caller.
    virtual HANDLE StartPlacementThread(int x, int y, int width, int height, BOOL maximise, BOOL full_screen,
                                        DWORD delay_ms) = 0;
};
#else
typedef struct IMainWindow IMainWindow;
#endif

// The main window's object; null before the window's first message and after its destruction.
APPFRAME_API IMainWindow* APPFRAME_CALL GetMainWindow(void);
// The class procedure of QVWXMAIN.
APPFRAME_API WNDPROC APPFRAME_CALL GetMainWindowProc(void);
// Full screen from now on: Alt+Enter no longer leaves it.
APPFRAME_API void APPFRAME_CALL ForceFullScreen(void);
