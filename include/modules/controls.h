// The controls module as the library calls it: its entry points, raw input and
// keys. A module of its own (stand-in: standins/controls/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL controls_module_init(void);
MODULE_FUNCTION void MODULE_CALL controls_module_deinit(void);
// Takes and releases the raw-input devices (around modal levels and dialogs).
MODULE_FUNCTION void MODULE_CALL InitializeRawInputDevices(void);
MODULE_FUNCTION void MODULE_CALL DeinitializeRawInputDevices(void);
// A WM_INPUT's raw-input handle: true when the module consumed it.
MODULE_FUNCTION BOOL MODULE_CALL ProcessInput(HRAWINPUT input);
// A key message: non-zero when the module consumed it.
MODULE_FUNCTION int MODULE_CALL ControlsProcessKey(UINT message, WPARAM key, LPARAM lparam);

// Mouse mode: the mouse steers the simulation instead of pointing at windows.
MODULE_FUNCTION BOOL MODULE_CALL mouse_mode_active(void);
// The cursor in -1..1 of the main client area (x right, y down).
MODULE_FUNCTION void MODULE_CALL mouse_controller_move(float x, float y);
// Buttons: 0 left, 2 middle, 3 and 4 the extra buttons; the second argument is 0.
MODULE_FUNCTION void MODULE_CALL mouse_controller_btn_down(int button, int reserved);
MODULE_FUNCTION void MODULE_CALL mouse_controller_btn_up(int button, int reserved);
// A non-client mouse message in mouse mode: true when the module consumed it.
MODULE_FUNCTION BOOL MODULE_CALL mouse_controller_process_button_message(UINT message, WPARAM wparam, LPARAM lparam);

// Events, actions, input maps and key tokens, as the VelaLink server uses them.
// Results of the operations: negative means failure.
#ifdef __cplusplus
#include <stdint.h>

// What an action's callback is given when its event runs.
struct ControlsEvent {
    uint32_t event;  // simulator event id
    uint32_t count;  // 1
    uint32_t reserved;
    uint32_t data;   // byte 12
    uint32_t flags;
    uint32_t reserved2;
    void* context;    // byte 24: the actions object's context
    uint32_t group_id;  // byte 28: the actions object's group id
};
static_assert(sizeof(ControlsEvent) == 32, "ControlsEvent layout");

typedef void(MODULE_CALL* ControlsActionCallback)(const ControlsEvent* event);
struct ControlsAction {
    uint32_t event;
    ControlsActionCallback callback;
};
// The record of a new event: its id comes back in id (0 when none was made).
struct ControlsNewEvent {
    uint32_t id;
    uint32_t reserved;
    const char* name;  // null: an anonymous event
    uint32_t reserved2;
};

// Slot order of these interfaces is fixed: no virtual destructors.
struct IControlsQuery {
    // The simulator event id of a control name, 0 when there is none.
    virtual uint32_t MODULE_CALL EventByName(const char* name, int reserved) = 0;
};
struct IControlsData {
    virtual ULONG MODULE_CALL AddRef() = 0;
    virtual ULONG MODULE_CALL Release() = 0;
    virtual int MODULE_CALL NewEvent(ControlsNewEvent* record, int count) = 0;
};
struct IControlsActions {
    virtual ULONG MODULE_CALL AddRef() = 0;
    virtual ULONG MODULE_CALL Release() = 0;
    virtual int MODULE_CALL AddAction(const ControlsAction* action, int count) = 0;  // a held event: refused
    virtual int MODULE_CALL RemoveAction(const ControlsAction* action, int count) = 0;
    virtual void MODULE_CALL SetContext(void* context) = 0;
    virtual void MODULE_CALL SetGroupId(uint32_t group_id) = 0;
    virtual void MODULE_CALL SetPriority(uint32_t priority) = 0;
    virtual int MODULE_CALL ActionCount() = 0;
    virtual int MODULE_CALL SetMaskable(uint32_t event, int count) = 0;
    virtual uint32_t MODULE_CALL GetPriority() = 0;
};
struct IControlsMap {
    virtual ULONG MODULE_CALL AddRef() = 0;
    virtual ULONG MODULE_CALL Release() = 0;
    virtual int MODULE_CALL SetName(const char* name, int reserved) = 0;
    virtual void MODULE_CALL Clear() = 0;
    virtual int MODULE_CALL Count(uint32_t* count) = 0;
    virtual void MODULE_CALL SwitchOn() = 0;
    virtual void MODULE_CALL SwitchOff() = 0;
    virtual int MODULE_CALL AddMappingMaskable(const char* definition, uint32_t length, uint32_t down_event,
                                               uint32_t down_value, uint32_t up_event, uint32_t up_value) = 0;
    virtual int MODULE_CALL AddMapping(const char* definition, uint32_t length, uint32_t down_event,
                                       uint32_t down_value, uint32_t up_event, uint32_t up_value) = 0;
    virtual int MODULE_CALL RemoveMapping(const char* definition, uint32_t length) = 0;
    virtual void MODULE_CALL SetPriority(uint32_t priority) = 0;
};

// An event id meaning "no event" in a mapping.
#define CONTROLS_NO_EVENT 0xFFFFFFFFu

MODULE_FUNCTION IControlsQuery* MODULE_CALL IControlsQueryGet(void);
MODULE_FUNCTION int MODULE_CALL IControlsData_New(IControlsData** out, int reserved);
MODULE_FUNCTION int MODULE_CALL IControlsActions_New(IControlsActions** out);
MODULE_FUNCTION int MODULE_CALL IControlsMap_New(IControlsMap** out);
// Runs an event through the actions objects of at most max_priority (lower numbers first).
MODULE_FUNCTION int MODULE_CALL IControlsActions_Process(const ControlsEvent* event, uint32_t priority,
                                                         uint32_t max_priority, void* reserved);
// Routes the joystick input to the actions object.
MODULE_FUNCTION int MODULE_CALL joysticks_map_velalink(IControlsActions* actions);
// "Shift+Ctrl+A" and the like: the key code in the low 8 bits, modifiers above.
MODULE_FUNCTION int MODULE_CALL KeyTokens_StringToCode(const char* text, uint32_t* code);
MODULE_FUNCTION int MODULE_CALL KeyTokens_KeyModToString(uint32_t code, int reserved, char* text, int size);
#endif
