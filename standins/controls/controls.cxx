// Stand-in for the controls module: raw input and keys consumed as scripted, its calls logged. A key
// message of the main window presses the mappings of the key with the modifiers held ("Tab+Q").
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

namespace {

// The modifiers held, as the key messages said; main thread only, as they come.
uint32_t g_held_modifiers = 0;

uint32_t modifier_of(WPARAM key) {
    switch (key) {
        case VK_SHIFT: return 0x100;
        case VK_CONTROL: return 0x200;
        case VK_MENU: return 0x400;
        case VK_TAB: return 0x800;
    }
    return 0;
}

// A key pressed with the modifiers held presses the mappings of its text ("Tab+Q"): true when one took it.
bool key_pressed(UINT message, WPARAM key, LPARAM lparam) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (!down && message != WM_KEYUP && message != WM_SYSKEYUP) return false;
    if (const uint32_t modifier = modifier_of(key)) {
        g_held_modifiers = down ? g_held_modifiers | modifier : g_held_modifiers & ~modifier;
        return false;
    }
    if (!down || (lparam & 0x40000000) || key > 0xFF) return false;  // a repeat presses nothing again
    char text[64] = {};
    return KeyTokens_KeyModToString(g_held_modifiers | static_cast<uint32_t>(key), 0, text, sizeof text) == 0 &&
           standin_controls_press(text) > 0;
}

}  // namespace

MODULE_FUNCTION int MODULE_CALL ControlsProcessKey(UINT message, WPARAM key, LPARAM lparam) {
    bool consumed = key_pressed(message, key, lparam) || g_consume_keys.load();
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
