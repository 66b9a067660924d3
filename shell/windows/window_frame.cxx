#include "shell/windows/window_frame.hxx"

#include "modules/graphics2d.h"
#include "platform/containers/growable_array.hxx"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"

namespace shell {
namespace {

struct DEVICEFRAME {
    DWORD flags;  // OR of the flags of the docked windows drawn
    int count;    // windows drawn
    BYTE drawn;   // the device was drawn this frame
};

platform::GrowableArray<DEVICEFRAME> g_frames;
bool g_frames_made = false;
bool g_menu_mode = false;
int g_drag_device = -1;
RECT g_band{};

// Callbacks may close windows: every step looks its record up again.
AWIND* item_at(int l, int i) {
    const LayerTable& layers = window_layers();
    if (l >= layers.count || i >= layers[l].count) return nullptr;
    return layers[l].items[i];
}

template <typename Visit>
void walk_bottom_up(Visit visit) {
    for (int l = window_layers().count - 1; l >= 0; --l) {
        const int count = l < window_layers().count ? window_layers()[l].count : 0;
        for (int i = count - 1; i >= 0; --i)
            if (AWIND* window = item_at(l, i)) visit(window);
    }
}

void draw_device(int index, IDisplayDevice* device, AWIND_ENUM_PROC callback, void* pointer, WINDOW_TYPE type) {
    auto drawn_here = [&](AWIND* window, bool undocked) {
        if ((window->flags & AWIND_FLAG_SHOWN) == 0 || ((window->flags & AWIND_FLAG_UNDOCKED) != 0) != undocked)
            return false;
        return (type == 0 || window->type == type) && window_device_get(window) == device;
    };
    device->BeginLayers();
    DWORD zero = 0;
    walk_bottom_up([&](AWIND* window) {
        if (!drawn_here(window, true)) return;
        if (callback) callback(window, &zero);
        draw_menus(window);
    });
    walk_bottom_up([&](AWIND* window) {
        if (!drawn_here(window, false)) return;
        g_frames[index].flags |= window->flags;
        ++g_frames[index].count;
        const DWORD layer = window->layer;  // the callback may close the window
        if (callback) callback(window, pointer);
        if (layer == AWIND_MENU_LAYER) draw_menus(window);
    });
    device->EndLayers();
}

}  // namespace

void window_buffer_blit(AWIND* window, const RECT* part) {
    AWINDDATA* data = data_of(window);
    IDisplayDevice* device = window_cached_device(window);
    if (!data || !device) return;
    const RECT origin = window_device_rect(window);
    RECT shown = part ? *part : RECT{0, 0, origin.right - origin.left, origin.bottom - origin.top};
    if (shown.right - shown.left < 1 || shown.bottom - shown.top < 1) return;
    RECT on_device = shown;
    OffsetRect(&on_device, origin.left, origin.top);
    HWND top = GetAncestor(data->child, GA_ROOT);
    MapWindowPoints(data->child, top, reinterpret_cast<POINT*>(&shown), 2);
    device->ShowPart(&on_device, &shown, top, 0);
}

void rubberband_set(int device_id, const RECT& band) {
    g_drag_device = device_id;
    g_band = band;
}

void rubberband_clear() { g_drag_device = -1; }

}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL app_window_enumerate_layers(AWIND_ENUM_PROC callback, void* pointer, WINDOW_TYPE type) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    IRenderingSystem* rendering = GetRenderingSystem();
    // Only rendering mode 3 draws without a device manager.
    if (!rendering || (!manager && rendering->GetMode() != 3) || main_window_in_size_move()) return;
    const int devices = manager ? manager->GetDeviceCount() : 0;
    if (g_frames_made && g_frames.count == devices) rendering->PreFrame();
    if (!rendering->BeginFrame()) return;
    g_frames_made = true;
    g_frames.SetSize(devices);
    bool menu_mode = false;
    for (int d = 0; d < devices; ++d) {
        IDisplayDevice* device = manager->GetDevice(d);
        const bool active = device && device->IsActive();
        g_frames[d] = DEVICEFRAME{0, 0, static_cast<BYTE>(active)};
        menu_mode |= active && device->NeedsMenuMode();
    }
    if (menu_mode != g_menu_mode) {
        g_menu_mode = menu_mode;
        main_window_set_mode(1, menu_mode);
    }
    for (int d = 0; d < devices; ++d) {
        if (!g_frames[d].drawn) continue;
        IDisplayDevice* device = manager->GetDevice(d);
        if (!device || device->IsLost() || !device->IsActive()) {
            manager->RequestLayout();
            return;
        }
        IDrawingContext* context = device->GetDrawingContext();
        if (!context || context->Begin() != 0) continue;
        draw_device(d, device, callback, pointer, type);
        context->End();
    }
    rendering->EndFrame();
}

APPFRAME_API void APPFRAME_CALL app_window_flip(void) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    for (int d = 0; manager && d < g_frames.count; ++d) {
        if (!g_frames[d].drawn) continue;
        if (IDisplayDevice* device = manager->GetDevice(d)) {
            device->Present(g_frames[d].flags);
            device->SetPending(0);
        }
    }
}

APPFRAME_API void APPFRAME_CALL app_window_draw_rubberband(AWIND* window) {
    IDisplayDevice* device = window && g_drag_device >= 0 ? window_device_get(window) : nullptr;
    if (!device || device->GetId() != g_drag_device) return;
    IDrawingContext* context = device->GetDrawingContext();
    if (!context) return;
    constexpr DWORD kColour = 0xFFFFFFE1;
    const int w = g_band.right - g_band.left, h = g_band.bottom - g_band.top;
    const int t = w < 3 || h < 3 ? (w < h ? w : h) : 3;
    context->FillRect(g_band.left, g_band.top, w, t, kColour);
    context->FillRect(g_band.left, g_band.top, t, h, kColour);
    context->FillRect(g_band.left, g_band.top + h - t, w, t, kColour);
    context->FillRect(g_band.left + w - t, g_band.top, t, h, kColour);
}
