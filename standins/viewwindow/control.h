// Control surface of the view-window stand-in, for tests: the ordered log of
// the calls the library made (module functions and the cameras, observers and
// message windows it handed out), windows made or registered for a test, the
// answers of views, and the state the library's calls left.
#pragma once

#include "modules/viewwindow.h"

// Each entry is one call: "function(arguments) = result", "camera(<title>).Method(...)",
// "observer(<name>).Method(...)" or "message_window(<title>).Method(...)".
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_log_count(void);
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_log_get(int index, char* buffer, int size);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_log_clear(void);

// Forgets every window, definition, observer, message window and text and
// returns to the start state (not full screen, titles on, axis indicator 0).
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_reset(void);

// A 3D view record with its camera, listed as open but not opened in the
// library's window layer; freed by the module (remove or reset).
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL standin_viewwindow_view_create(const char* title);
// Lists a record the caller owns (of whatever type), optionally as a panel window.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_window_add(AWIND* record, BOOL panel);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_window_remove(AWIND* record);
// The default 3D window; null goes back to the first listed 3D view.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_default_set(AWIND* record);

// Answers of a view made by this module: its camera's three view-state tests
// and see-through hits, and its view-state object.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_camera_tests_set(AWIND* view, BOOL test1, BOOL test2,
                                                                            BOOL test3, BOOL see_through);
// The next of four views in the active 3D view (one is made when there is none):
// its camera's first two tests count 0, 1, 2, 3 and round again, and the view
// chain 42 runs with code 3 (the view changed). The view's number, -1 without one.
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_next_view(void);
// Whether a view made by this module takes wheel messages (default FALSE).
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_camera_wheel_set(AWIND* view, BOOL takes);
// The post-process effects the view's camera holds (-1 without one); null: those of every camera.
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_post_processes(AWIND* view);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_view_state_set(AWIND* view, BOOL hidden,
                                                                          BOOL snap_target);
// Whether full screen uses a background window, and one such window (may be null).
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_background_set(BOOL uses_background, HWND window);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_options_set(BOOL titles, DWORD axis_indicator);

// State left by the library's calls.
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL standin_viewwindow_full_screen_mode(void);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL standin_viewwindow_blackened(void);
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL standin_viewwindow_override_objid(void);
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL standin_viewwindow_instance_count(CGuid definition);

// Texts on display: window null for those of show_message, else a message
// window's. count is -1 for an unknown window; get returns the text's length
// (-1 when absent) and its code and duration.
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_message_count(const CMessageWindow* window);
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_message_get(const CMessageWindow* window, int index,
                                                                      char* text, int size, DWORD* code,
                                                                      DWORD* duration);

// The template a camera definition was made from, as text (see describe_template);
// the text's length, -1 for an unknown definition.
VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_definition_template(CGuid definition, char* text, int size);

// With TRUE, view_window_open makes and lists a view without opening it in the
// library's window layer (as standin_viewwindow_view_create does); reset clears it.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_open_without_layer_set(BOOL without_layer);
