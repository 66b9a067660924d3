// The view-window module: 3D view windows with their cameras, camera
// definitions and observers, window lists by WINDOW_TYPE, full screen, and
// message windows. A module of its own; the library imports it. Main thread only.
#pragma once

#include <windows.h>

#include "appframe/awind.h"

#if defined(VIEWWINDOW_MODULE_BUILD)
#define VIEWWINDOW_API __declspec(dllexport)
#else
#define VIEWWINDOW_API __declspec(dllimport)
#endif
#define VIEWWINDOW_CALL __stdcall
#ifdef __cplusplus
#define VIEWWINDOW_FUNCTION extern "C" VIEWWINDOW_API
#else
#define VIEWWINDOW_FUNCTION VIEWWINDOW_API
#endif

// Kinds of message texts: 9 the message window, 16 to 23 scrolling, 24 to 31 printed.
typedef DWORD MSG_TYPE_ENUM;
// 0 created; 4 a definition of that GUID exists; 5 one of that name exists;
// anything else a failure (1: no template or no GUID).
typedef DWORD CREATE_CAMERA_STATUS;
#define CREATE_CAMERA_CREATED 0
#define CREATE_CAMERA_BAD_TEMPLATE 1
#define CREATE_CAMERA_GUID_EXISTS 4
#define CREATE_CAMERA_NAME_EXISTS 5
typedef DWORD CAMERA_COMMAND;

// The id of a camera definition; all zero names none.
typedef struct CGuid {
    GUID id;
} CGuid;

// A message window's defaults: 18 values (layout and colours) and the title.
typedef struct MSG_WIN_DEFAULTS {
    DWORD values[18];
    const char* title;
} MSG_WIN_DEFAULTS;

// What a new camera definition is made from. The caller constructs, fills and
// destroys it (its texts and blocks are the caller's); the module copies what it
// keeps. Texts are null when absent.
typedef struct CCreateCameraTemplate {
    // 0 kind ("Custom"), 1 view name, 2 and 3 second names, 4 ("none"),
    // 5 origin ("Container"), 6 unused, 7 title.
    char* texts[8];
    GUID guid;
    float values_48[8];
    DWORD value_80;
    BYTE flags_84[11];
    BYTE unused_95;
    float values_96[3];
    void* block_108;
    float* xyz_bias;  // 3 floats, or null
    float* pbh_bias;  // 3 floats, or null
    IUnknown* object_120;
    DWORD value_124;
    DWORD value_128;
    void* list_head;
    DWORD list_count;
} CCreateCameraTemplate;

typedef struct MOUSERECT MOUSERECT;

#ifdef __cplusplus
static_assert(sizeof(MSG_WIN_DEFAULTS) == 76, "MSG_WIN_DEFAULTS layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, guid) == 32, "template layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, value_80) == 80, "template layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, flags_84) == 84, "template layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, values_96) == 96, "template layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, xyz_bias) == 112, "template layout");
static_assert(__builtin_offsetof(CCreateCameraTemplate, list_head) == 132, "template layout");
static_assert(sizeof(CCreateCameraTemplate) == 140, "template layout");

inline bool operator==(const CGuid& a, const CGuid& b) { return IsEqualGUID(a.id, b.id) != 0; }
inline bool operator!=(const CGuid& a, const CGuid& b) { return !(a == b); }

// The camera of a 3D view window (AWIND.view). Angles in degrees.
class IViewCamera {
public:
    virtual void STDMETHODCALLTYPE GetAngles(float* pitch, float* bank, float* heading) = 0;
    virtual const float* STDMETHODCALLTYPE GetOffset() = 0;  // x, y, z
    virtual const CGuid* STDMETHODCALLTYPE GetDefinitionGuid() = 0;
    virtual void STDMETHODCALLTYPE SetDefinition(const CGuid* definition) = 0;
    virtual void STDMETHODCALLTYPE SetAngles(const float* pitch_bank_heading) = 0;
    virtual void STDMETHODCALLTYPE SetOffset(const float* xyz) = 0;
    // Moves to the offset and angles; this module does so at once.
    virtual void STDMETHODCALLTYPE SmoothMove(float x, float y, float z, float pitch, float bank, float heading,
                                               float seconds) = 0;
    virtual void STDMETHODCALLTYPE Pan(const char* target) = 0;
    virtual void STDMETHODCALLTYPE AddPostProcess(const char* name) = 0;
    virtual void STDMETHODCALLTYPE RemovePostProcess(const char* name) = 0;
    // Halve or double both fields of view (within 1 to 179 degrees).
    virtual void STDMETHODCALLTYPE ZoomIn() = 0;
    virtual void STDMETHODCALLTYPE ZoomOut() = 0;
    virtual void STDMETHODCALLTYPE SetHorizontalFov(float degrees) = 0;
    virtual void STDMETHODCALLTYPE SetVerticalFov(float degrees) = 0;
    virtual void STDMETHODCALLTYPE SetFov(float horizontal, float vertical) = 0;
    virtual void STDMETHODCALLTYPE GetFov(float* horizontal, float* vertical) = 0;
    // Whether mouse hits pass through see-through pixels of windows over this view.
    virtual BOOL STDMETHODCALLTYPE AcceptsSeeThroughHits() = 0;
    // Appends the view's own items to a context menu.
    virtual void STDMETHODCALLTYPE AddContextMenuItems(HMENU menu) = 0;
    // The three tests behind the "View" system state.
    virtual BOOL STDMETHODCALLTYPE ViewStateTest1() = 0;
    virtual BOOL STDMETHODCALLTYPE ViewStateTest2() = 0;
    virtual BOOL STDMETHODCALLTYPE ViewStateTest3() = 0;
    // Whether the view takes this wheel message (its wParam) for itself.
    virtual BOOL STDMETHODCALLTYPE TakesWheel(WPARAM wparam) = 0;
};

// The object in the second word of AWIND.view_state.
class IViewState {
public:
    virtual BOOL STDMETHODCALLTYPE IsHiddenFromOrder() = 0;
    virtual BOOL STDMETHODCALLTYPE IsSnapTarget() = 0;
};

// A free camera. Positions are latitude and longitude in degrees and altitude
// in metres; rotations pitch, bank, heading in degrees; moves in metres (x east,
// y up, z north); rotate takes radians about axis 0 (pitch), 1 (bank) or 2.
class IObserver {
public:
    virtual void STDMETHODCALLTYPE Move(float x, float y, float z) = 0;
    virtual void STDMETHODCALLTYPE SetPosition(const double* lat_lon_alt) = 0;
    virtual void STDMETHODCALLTYPE SetZoomLevels(DWORD count) = 0;
    virtual void STDMETHODCALLTYPE SetFocalLength(float length, DWORD apply) = 0;
    virtual void STDMETHODCALLTYPE SetFocusFixed(BOOL fixed) = 0;
    virtual void STDMETHODCALLTYPE SetAuxiliaryFlag(BOOL flag) = 0;
    virtual void STDMETHODCALLTYPE SetSceneryOrigin(DWORD origin) = 0;
    virtual void STDMETHODCALLTYPE Rotate(DWORD axis, float radians) = 0;
    virtual void STDMETHODCALLTYPE SetRotation(const double* pitch_bank_heading) = 0;
    virtual void STDMETHODCALLTYPE LookAt(const double* lat_lon_alt) = 0;
    // flag 1 keeps tracking the location, 0 looks once.
    virtual void STDMETHODCALLTYPE LookAtEx(const double* lat_lon_alt, DWORD flag) = 0;
    virtual void STDMETHODCALLTYPE StopTrackingLocation() = 0;
    virtual void STDMETHODCALLTYPE TrackObject(DWORD object_id) = 0;
    virtual void STDMETHODCALLTYPE StopTrackingObject() = 0;
    virtual void STDMETHODCALLTYPE AttachToObject(DWORD object_id, const double* offset) = 0;
    virtual void STDMETHODCALLTYPE Detach() = 0;
    virtual void STDMETHODCALLTYPE SetFov(float horizontal, float vertical) = 0;
    virtual void STDMETHODCALLTYPE SetHorizontalFov(float degrees, DWORD apply) = 0;
    virtual void STDMETHODCALLTYPE SetVerticalFov(float degrees, DWORD apply) = 0;
    virtual void STDMETHODCALLTYPE SetRegime(DWORD regime) = 0;
    virtual void STDMETHODCALLTYPE GetPosition(double* lat_lon_alt) = 0;
    virtual float STDMETHODCALLTYPE GetFocalLength() = 0;
    virtual DWORD STDMETHODCALLTYPE GetFocusMode() = 0;  // 1 fixed
    virtual void STDMETHODCALLTYPE GetRotation(float* pitch_bank_heading) = 0;
    virtual float STDMETHODCALLTYPE GetVerticalFov() = 0;
    virtual float STDMETHODCALLTYPE GetHorizontalFov() = 0;
    virtual DWORD STDMETHODCALLTYPE GetRegime() = 0;
};

// A window of texts. The texts stay until cleared.
class CMessageWindow {
public:
    virtual BOOL STDMETHODCALLTYPE Show(const char* text, MSG_TYPE_ENUM code, DWORD duration_18ths, BYTE flag) = 0;
    virtual void STDMETHODCALLTYPE Clear(MSG_TYPE_ENUM code) = 0;
};
#else
typedef struct IViewCamera IViewCamera;
typedef struct IObserver IObserver;
typedef struct CMessageWindow CMessageWindow;
#endif

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL viewwindow_module_init(void);
// Closes the view windows the module opened.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL viewwindow_module_deinit(void);

// Window lists: every known window of the type (of every type for
// WINDOW_TYPE_ALL), in the order they became known.
// 0, or 0xFFFFFFFF for null arguments; hand the list back with window_list_free.
#define WINDOW_TYPE_ALL 0xFFFFFFFFu
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_list_get(AWIND*** list, DWORD* count, WINDOW_TYPE type);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL window_list_free(AWIND*** list);
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL window_get_by_name(const char* name, WINDOW_TYPE type);
// The default 3D view window (its camera is the main camera), or null.
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL get_default_3d_window(void);
// The selected view (or the default one while none is selected); the active and
// the focused window are the selected one.
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL window_get_active_awind(void);
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL get_in_focus_window(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_select(AWIND* window);

// Full screen.
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetFullScreen(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetFullScreen(BOOL full_screen);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_activate_full_screen_mode(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_deactivate_full_screen_mode(void);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetFullScreenBackground(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_refresh_full_screen_background_windows(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_hide_full_screen_background_windows(void);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL view_window_is_full_screen_background(HWND window);
// With full_screen set, takes the caption and sizing border off a new frame.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_modify_window_style(HWND frame, BOOL full_screen);
// 1 paints the views black, 0 gives them back.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL windows_blacken(int blacken);

// View windows, opened through the library's window layer (app_window_open);
// null when that is absent or refuses.
VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL view_window_open(void);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_close(AWIND* window);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL set_window_title_text(AWIND* window, const char* text);

// Camera definitions and instances.
VIEWWINDOW_FUNCTION CGuid VIEWWINDOW_CALL GetCameraGuidByName(const char* name);
// The definition's name is the template's title (text 7), else its view name;
// without either it is found by its GUID only. replace: not supported, pass FALSE.
VIEWWINDOW_FUNCTION CREATE_CAMERA_STATUS VIEWWINDOW_CALL
window_create_camera_definition(const CCreateCameraTemplate* definition, BOOL replace);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_delete_camera_definition(CGuid definition);
// The new instance's id, 0 when the definition is unknown.
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_add_camera_instance_by_id(CGuid definition, const char* name,
                                                                            DWORD object_id);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_delete_camera_instance(CGuid definition, DWORD instance);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetCameraSensorModeByCameraID(CGuid definition, DWORD mode);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetCameraSensorModeByCameraID(CGuid definition, DWORD* mode);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL CameraSimulateUserAction(CGuid definition, CAMERA_COMMAND command);

// Observers: each is the camera definition of its name.
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL new_observer_view(const char* name);  // 0 when the name is taken
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL GetObserverIdByCamera(CGuid definition);  // 0 for none
VIEWWINDOW_FUNCTION IObserver* VIEWWINDOW_CALL get_observer(DWORD observer);
VIEWWINDOW_FUNCTION CGuid VIEWWINDOW_CALL GetCameraGuidByObserver(DWORD observer);
// Deletes the observer with its camera definition (its name is free again): FALSE for none.
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL delete_observer_view(DWORD observer);
// Step sizes: metres and radians.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetCameraObserverParams(CGuid definition, float linear, float angular);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetCameraObserverParams(CGuid definition, float* linear, float* angular);

// Texts. show_message first offers the text to the library's
// VelaLink_ShowMessageIntercept; a text it takes is not shown here.
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL show_message(const char* text, MSG_TYPE_ENUM code, DWORD duration_18ths,
                                                      DWORD flag);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL clear_messages(MSG_TYPE_ENUM code);
VIEWWINDOW_FUNCTION CMessageWindow* VIEWWINDOW_CALL create_message_window(const char* title,
                                                                          const MSG_WIN_DEFAULTS* defaults);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL destroy_message_window(CMessageWindow* window);

// Panels, titles, the axis indicator and undocked windows.
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL panel_windows_get(AWIND*** list, DWORD* count);  // free with window_list_free
// Toggles panel-only display of the default 3D view.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL toggle_panel_only_view(void);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL is_window_panel_only(AWIND* window);
VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_titles_get(void);
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_axis_indicator_get(void);  // 0 to 3
VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL get_num_undocked_windows(WINDOW_TYPE type);

// Mouse rectangles of development-kit windows.
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL WindowVDK_RegisterMouseRect(MOUSERECT* rect, BOOL add);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL WindowVDK_MouseRectClick(MOUSERECT* rect, DWORD action);
VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL window_set_override_objid(DWORD object_id);
