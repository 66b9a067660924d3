// Display adapters, their mode lists and the default settings, from the 2D
// graphics module.
#include "shell/windows/display_devices.hxx"

#include <cstring>

#include "appframe/display.h"
#include "appframe/strings.h"
#include "modules/graphics2d.h"
#include "shell/windows/display_hooks.hxx"

namespace shell {
namespace {

// The record's texts are bounded by their fields, whatever the module left in them.
void copy_field(char* buffer, DWORD size, const char* field, size_t field_size) {
    if (!buffer || size == 0) return;
    const size_t length = strnlen(field, field_size - 1);
    char text[sizeof(HARDWARE_SETTINGS::adapter)];
    std::memcpy(text, field, length);
    text[length] = '\0';
    string_copy_n(buffer, text, size);
}

}  // namespace

void display_devices_list(char** names, size_t capacity, int* count) {
    if (!names || !count) return;
    *count = 0;
    if (capacity == 0) return;
    show_wait(true);
    size_t written = 0;
    if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) {
        for (int index = 0; index < manager->GetDeviceCount() && written + 1 < capacity; ++index) {
            if (IDisplayDevice* device = manager->GetDevice(index)) names[written++] = string_duplicate(device->GetName());
        }
    }
    names[written] = nullptr;
    show_wait(false);
    *count = static_cast<int>(written);
}

void display_modes_list(int flag, const char* adapter, char** modes, size_t capacity, int* count) {
    if (!modes || !count) return;
    *count = 0;
    if (capacity == 0) return;
    // The module fills an array of the size it documents; the caller's gets what fits.
    char* listed[GRAPHICS2D_MODE_LIST_MAX + 1] = {};
    HARDWARE_SETTINGS settings{};
    string_copy_n(settings.adapter, adapter ? adapter : "", sizeof settings.adapter);
    settings.list = listed;
    if (flag == 0) settings.options = 1;
    get_hardware_mode_list(&settings);
    size_t written = 0;
    for (; written + 1 < capacity && written < GRAPHICS2D_MODE_LIST_MAX && listed[written]; ++written)
        modes[written] = listed[written];
    modes[written] = nullptr;
    *count = static_cast<int>(written);
}

}  // namespace shell

APPFRAME_API void APPFRAME_CALL display_devices_get(int, char** names, int* count) {
    shell::display_devices_list(names, DISPLAY_LIST_CAPACITY, count);
}

APPFRAME_API void APPFRAME_CALL display_device_modes_get(int flag, const char* adapter, char** modes, int* count) {
    shell::display_modes_list(flag, adapter, modes, DISPLAY_LIST_CAPACITY, count);
}

APPFRAME_API void APPFRAME_CALL display_default_settings_get(int* flag, char* adapter, DWORD adapter_size, char* mode,
                                                             DWORD mode_size, unsigned long long* options,
                                                             unsigned long long* hardware, int* value) {
    HARDWARE_SETTINGS settings{};
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    IDisplayDevice* device = manager && manager->GetDeviceCount() > 0 ? manager->GetDevice(0) : nullptr;
    if (device) {
        // The adapter's own name, its part before the first ".", with ".0"; cut so that ".0" fits.
        string_copy_n(settings.adapter, device->GetName(), sizeof settings.adapter - 2);
        if (char* dot = std::strchr(settings.adapter, '.')) *dot = '\0';
        string_concatenate_n(settings.adapter, ".0", sizeof settings.adapter);
        get_hardware_settings(&settings, hardware, nullptr, nullptr, 1);
    } else {
        BadHardwareDialog();
    }
    if (flag) *flag = settings.options & 1 ? 0 : 1;
    settings.options &= ~1ull;
    shell::copy_field(adapter, adapter_size, settings.adapter, sizeof settings.adapter);
    shell::copy_field(mode, mode_size, settings.mode, sizeof settings.mode);
    if (options) *options = settings.options;
    if (value) *value = static_cast<int>(settings.value);
}
