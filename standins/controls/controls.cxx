// Stand-in for the controls module: raw input and keys consumed as scripted, its calls logged.
#include <atomic>

#include "standins/controls/control.h"
#include "standins/log/module_log.hxx"

namespace {
constexpr const char* kModule = "controls";
std::atomic<bool> g_consume_input{false};
std::atomic<bool> g_consume_keys{false};
std::atomic<bool> g_mouse_mode{false};
std::atomic<bool> g_consume_buttons{false};
}  // namespace

STANDIN_MODULE_ENTRY_POINTS(controls)

MODULE_FUNCTION void MODULE_CALL InitializeRawInputDevices(void) {
    standin::log_call(kModule, "InitializeRawInputDevices()");
}

MODULE_FUNCTION void MODULE_CALL DeinitializeRawInputDevices(void) {
    standin::log_call(kModule, "DeinitializeRawInputDevices()");
}

MODULE_FUNCTION BOOL MODULE_CALL ProcessInput(HRAWINPUT) {
    bool consumed = g_consume_input.load();
    standin::log_call(kModule, "ProcessInput() = %d", consumed ? 1 : 0);
    return consumed ? TRUE : FALSE;
}

MODULE_FUNCTION int MODULE_CALL ControlsProcessKey(UINT message, WPARAM key, LPARAM lparam) {
    bool consumed = g_consume_keys.load();
    standin::log_call(kModule, "ControlsProcessKey(0x%X, 0x%X, 0x%lX) = %d", message, static_cast<unsigned>(key),
                      static_cast<unsigned long>(lparam), consumed ? 1 : 0);
    return consumed ? 1 : 0;
}

MODULE_FUNCTION void MODULE_CALL standin_controls_consume_input(BOOL consume) { g_consume_input.store(consume != 0); }

MODULE_FUNCTION void MODULE_CALL standin_controls_consume_keys(BOOL consume) { g_consume_keys.store(consume != 0); }

MODULE_FUNCTION BOOL MODULE_CALL mouse_mode_active(void) { return g_mouse_mode.load() ? TRUE : FALSE; }

MODULE_FUNCTION void MODULE_CALL mouse_controller_move(float x, float y) {
    standin::log_call(kModule, "mouse_controller_move(%.3f, %.3f)", x, y);
}

MODULE_FUNCTION void MODULE_CALL mouse_controller_btn_down(int button, int reserved) {
    standin::log_call(kModule, "mouse_controller_btn_down(%d, %d)", button, reserved);
}

MODULE_FUNCTION void MODULE_CALL mouse_controller_btn_up(int button, int reserved) {
    standin::log_call(kModule, "mouse_controller_btn_up(%d, %d)", button, reserved);
}

MODULE_FUNCTION BOOL MODULE_CALL mouse_controller_process_button_message(UINT message, WPARAM wparam, LPARAM lparam) {
    const bool consumed = g_consume_buttons.load();
    standin::log_call(kModule, "mouse_controller_process_button_message(0x%X, 0x%X, 0x%lX) = %d", message,
                      static_cast<unsigned>(wparam), static_cast<unsigned long>(lparam), consumed ? 1 : 0);
    return consumed ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_controls_mouse_mode(BOOL active, BOOL consume_buttons) {
    g_mouse_mode.store(active != 0);
    g_consume_buttons.store(consume_buttons != 0);
}
