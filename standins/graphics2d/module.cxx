// The module's exports: entry points, the manager, the rendering and Facade
// systems, the current device, the hardware settings and the control surface.
#include <cstdio>
#include <cstring>
#include <set>

#include "appframe/windows.h"
#include "standins/graphics2d/manager.hxx"

namespace graphics2d {
namespace {

Manager* g_manager = nullptr;
Device* g_current = nullptr;
int g_begin_frame = 1;
int g_mode = 0;
int g_status = 1;
BOOL g_desktop = TRUE;
std::set<UINT> g_consumed_keys;

BOOL CALLBACK find_main_window(HWND window, LPARAM found) {
    char name[16];
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, "QVWXMAIN") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

bool create_manager(HWND main_window) {
    if (g_manager) return false;
    if (!main_window) EnumThreadWindows(GetCurrentThreadId(), find_main_window, reinterpret_cast<LPARAM>(&main_window));
    g_manager = new Manager(main_window);
    g_manager->status_override = g_status;
    return true;
}

void destroy_manager() {
    delete g_manager;
    g_manager = nullptr;
    g_current = nullptr;
}

// The device an adapter name stands for: the same name, or the same adapter
// (the part before the first ".").
Device* device_of_adapter(const char* adapter) {
    if (!g_manager) return nullptr;
    const char* dot = std::strchr(adapter, '.');
    const size_t prefix = dot ? static_cast<size_t>(dot - adapter) : std::strlen(adapter);
    for (int i = 0; i < g_manager->GetDeviceCount(); ++i) {
        const char* name = g_manager->device(i)->GetName();
        if (std::strcmp(name, adapter) == 0) return g_manager->device(i);
    }
    for (int i = 0; i < g_manager->GetDeviceCount(); ++i) {
        const char* name = g_manager->device(i)->GetName();
        if (std::strncmp(name, adapter, prefix) == 0 && (name[prefix] == '.' || name[prefix] == '\0'))
            return g_manager->device(i);
    }
    return nullptr;
}

class RenderingSystem : public IRenderingSystem {
public:
    int BeginFrame() override {
        standin::log_call(kModule, "rendering.BeginFrame() = %d", g_begin_frame);
        return g_begin_frame;
    }
    void EndFrame() override { standin::log_call(kModule, "rendering.EndFrame()"); }
    int GetMode() override { return g_mode; }
    void PreFrame() override { standin::log_call(kModule, "rendering.PreFrame()"); }
} g_rendering;

class FacadeSystem : public IFacadeSystem {
public:
    BOOL HandleKey(UINT key, BOOL down) override {
        const BOOL consumed = g_consumed_keys.count(key) ? TRUE : FALSE;
        standin::log_call(kModule, "facade.HandleKey(%u,%d) = %d", key, down, consumed);
        return consumed;
    }
    void Menus(int action) override { standin::log_call(kModule, "facade.Menus(%d)", action); }
} g_facade;

}  // namespace
}  // namespace graphics2d

using namespace graphics2d;

MODULE_FUNCTION void MODULE_CALL graphics2d_module_init(void) {
    standin_log_init(kModule, "graphics2d_module_init()");
    create_manager(nullptr);
}

MODULE_FUNCTION void MODULE_CALL graphics2d_module_deinit(void) {
    standin_log_deinit(kModule, "graphics2d_module_deinit()");
    destroy_manager();
}

MODULE_FUNCTION IDisplayDeviceManager* MODULE_CALL GetDisplayDeviceManager(void) { return g_manager; }

MODULE_FUNCTION void MODULE_CALL DestroyDisplayDeviceManager(void) {
    standin::log_call(kModule, "DestroyDisplayDeviceManager()");
    destroy_manager();
}

MODULE_FUNCTION void MODULE_CALL ReenableQueuedHardware(void) { standin::log_call(kModule, "ReenableQueuedHardware()"); }

// Nobody can answer a dialog in a headless run: the stand-in records it.
MODULE_FUNCTION void MODULE_CALL BadHardwareDialog(void) { standin::log_call(kModule, "BadHardwareDialog()"); }

MODULE_FUNCTION IRenderingSystem* MODULE_CALL GetRenderingSystem(void) { return &g_rendering; }

namespace {
// The stand-in's device cached in the record, or null when it is none of ours.
Device* device_of(AWIND* window) {
    if (!window || !g_manager) return nullptr;
    for (int i = 0; i < g_manager->GetDeviceCount(); ++i)
        if (static_cast<IDisplayDevice*>(g_manager->device(i)) == window->device) return g_manager->device(i);
    return nullptr;
}
}  // namespace

MODULE_FUNCTION int MODULE_CALL GetScreenFormat(AWIND* window, int* width, int* height, int* bits_per_pixel) {
    Device* d = device_of(window);
    const int result = d ? 0 : -1;
    if (d) {
        const RECT& screen = d->monitor().screen;
        if (width) *width = screen.right - screen.left;
        if (height) *height = screen.bottom - screen.top;
        if (bits_per_pixel) *bits_per_pixel = d->surface_format == 6 ? 32 : 16;
    }
    standin::log_call(kModule, "GetScreenFormat() = %d", result);
    return result;
}

MODULE_FUNCTION int MODULE_CALL LockSurface(AWIND* window, int buffer, IMAGE2* out) {
    Device* d = device_of(window);
    const int result = d && out && !d->lock_fails ? 0 : -1;
    if (result == 0) {
        *out = d->surface();
        ++d->locks;
    }
    standin::log_call(kModule, "LockSurface(%d) = %d", buffer, result);
    return result;
}

MODULE_FUNCTION void MODULE_CALL UnlockSurface(AWIND* window, int buffer) {
    Device* d = device_of(window);
    if (d && d->locks > 0) --d->locks;
    standin::log_call(kModule, "UnlockSurface(%d)", buffer);
}

MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_surface(int index, IMAGE2* out) {
    Device* d = g_manager ? g_manager->device(index) : nullptr;
    if (!d || !out) return FALSE;
    *out = d->surface();
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL SetCurrentDevice(AWIND* window) {
    int result = 0;
    if (!window) {
        g_current = nullptr;
    } else {
        auto* device = static_cast<Device*>(static_cast<IDisplayDevice*>(window->device));
        bool known = false;
        for (int i = 0; g_manager && i < g_manager->GetDeviceCount(); ++i) known |= g_manager->device(i) == device;
        if (!known || device->IsLost() || device->refuse_current)
            result = -1;
        else
            g_current = device;
    }
    standin::log_call(kModule, "SetCurrentDevice(%s) = %d", window ? "window" : "null", result);
    return result;
}

MODULE_FUNCTION IFacadeSystem* MODULE_CALL GetFacadeSystem(void) { return &g_facade; }

MODULE_FUNCTION BOOL MODULE_CALL g2d_CheckForDesktopAvailable(void) { return g_desktop; }

MODULE_FUNCTION int MODULE_CALL get_hardware_settings(HARDWARE_SETTINGS* settings, unsigned long long* hardware,
                                                              void*, void*, int flags) {
    Device* device = settings ? device_of_adapter(settings->adapter) : nullptr;
    standin::log_call(kModule, "get_hardware_settings(%s,%d) = %d", settings ? settings->adapter : "null", flags, device ? 0 : -1);
    if (!device) return -1;
    std::snprintf(settings->mode, sizeof settings->mode, "%s", device->mode_text());
    settings->value = 60;  // refresh rate
    settings->options |= device->options;
    if (hardware) *hardware = static_cast<unsigned long long>(device->GetId());
    return 0;
}

MODULE_FUNCTION int MODULE_CALL get_hardware_mode_list(HARDWARE_SETTINGS* settings) {
    Device* device = settings && settings->list ? device_of_adapter(settings->adapter) : nullptr;
    standin::log_call(kModule, "get_hardware_mode_list(%s,%llu) = %d", settings ? settings->adapter : "null",
                      settings ? settings->options : 0ull, device ? 0 : -1);
    if (!device) return -1;
    size_t n = 0;
    for (const char* mode : device->modes) settings->list[n++] = const_cast<char*>(mode);
    settings->list[n] = nullptr;
    return 0;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_script_devices(const STANDIN_G2D_DEVICE* devices,
                                                                           int count) {
    script_monitors(devices, count);
    if (g_manager) {
        g_current = nullptr;
        g_manager->rebuild_devices();
    }
}

MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_create_manager(HWND main_window) {
    return create_manager(main_window) ? TRUE : FALSE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_set(int index, int property, int value) {
    Device* d = g_manager ? g_manager->device(index) : nullptr;
    if (!d) return FALSE;
    switch (property) {
        case STANDIN_G2D_ACTIVE: d->active = value; break;
        case STANDIN_G2D_LOST: d->lost = value; break;
        case STANDIN_G2D_FULL_REDRAW: d->full_redraw = value; break;
        case STANDIN_G2D_MENU_MODE: d->menu_mode = value; break;
        case STANDIN_G2D_CONTEXT_BEGIN: d->context().begin_answer = value; break;
        case STANDIN_G2D_REFUSE_CURRENT: d->refuse_current = value; break;
        case STANDIN_G2D_OPTIONS: d->options = static_cast<unsigned>(value); break;
        case STANDIN_G2D_SURFACE_FORMAT: d->surface_format = value; break;
        case STANDIN_G2D_LOCK_FAILS: d->lock_fails = value; break;
        case STANDIN_G2D_HOLDS_BUFFER: d->holds_buffer = value; break;
        default: return FALSE;
    }
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_modes(int index, const char* const* modes, int count) {
    Device* d = g_manager ? g_manager->device(index) : nullptr;
    if (!d || count < 0 || count > GRAPHICS2D_MODE_LIST_MAX || (count > 0 && !modes)) return FALSE;
    d->modes.clear();
    for (int i = 0; i < count; ++i) d->modes.push_back(intern(modes[i] ? modes[i] : ""));
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_graphics2d_device_state(int index, STANDIN_G2D_DEVICE_STATE* state) {
    Device* d = g_manager ? g_manager->device(index) : nullptr;
    if (!d || !state) return FALSE;
    d->state(state);
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL standin_graphics2d_current_device(void) {
    return g_current ? g_current->GetId() : -1;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_rendering_set(int begin_frame, int mode) {
    g_begin_frame = begin_frame;
    g_mode = mode;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_status_set(int status) {
    g_status = status;
    if (g_manager) g_manager->status_override = status;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_desktop_set(BOOL available) { g_desktop = available; }

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_facade_consume(UINT key) { g_consumed_keys.insert(key); }

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_reset(void) {
    destroy_manager();
    script_monitors(nullptr, -1);
    work_areas_forget();
    g_begin_frame = 1;
    g_mode = 0;
    g_status = 1;
    g_desktop = TRUE;
    g_consumed_keys.clear();
}

MODULE_FUNCTION int MODULE_CALL standin_graphics2d_device_lookups(int* under_wait_cursor) {
    if (under_wait_cursor) *under_wait_cursor = g_manager ? g_manager->lookups_under_wait_cursor : 0;
    return g_manager ? g_manager->device_lookups : -1;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics2d_work_area(int index, const RECT* work) {
    graphics2d::script_work_area(index, work);
}
