// Stand-in for the controls module: raw input and keys consumed as scripted, its calls logged.
#include <atomic>

#include "standins/controls/control.h"
#include "standins/log/module_log.hxx"

namespace {
constexpr const char* kModule = "controls";
std::atomic<bool> g_consume_input{false};
std::atomic<bool> g_consume_keys{false};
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
