#include "shell/windows/window_layers.hxx"

#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr SHORT kLayerGrowStep = 8;
constexpr int kItemGrowStep = 15;

LayerTable g_layers(kLayerGrowStep);
HRGN g_scratch[2];
bool g_applying = false;

WINDOWLAYER* find_layer(DWORD key) {
    for (int i = 0; i < g_layers.count; ++i)
        if (g_layers[i].key == key) return &g_layers[i];
    return nullptr;
}

int index_in(const WINDOWLAYER& layer, const AWIND* window) {
    for (int i = 0; i < layer.count; ++i)
        if (layer.items[i] == window) return i;
    return -1;
}

void insert_front(WINDOWLAYER& layer, AWIND* window) {
    if (layer.count == layer.capacity) {
        auto** items = new AWIND*[layer.capacity + kItemGrowStep];
        for (int i = 0; i < layer.count; ++i) items[i] = layer.items[i];
        delete[] layer.items;
        layer.items = items;
        layer.capacity += kItemGrowStep;
    }
    for (int i = layer.count; i > 0; --i) layer.items[i] = layer.items[i - 1];
    layer.items[0] = window;
    ++layer.count;
}

bool listed(const AWIND* window) {
    if (!(window->flags & AWIND_FLAG_SHOWN) || !window->view_state) return false;
    auto* answer = static_cast<IViewState* const*>(window->view_state)[1];
    return answer && !answer->IsHiddenFromOrder();
}

int order_get(AWIND** out, DWORD key, int n, bool only_listed) {
    if (out) *out = nullptr;
    WINDOWLAYER* layer = find_layer(key);
    for (int i = 0; layer && n >= 0 && i < layer->count; ++i) {
        if (only_listed && !listed(layer->items[i])) continue;
        if (n-- == 0) {
            if (out) *out = layer->items[i];
            return 0;
        }
    }
    return -1;
}

void stack_device(IDisplayDevice* device) {
    HWND device_window = device->GetWindow();
    HRGN accumulated = layer_scratch_region(0);
    HRGN rectangle = layer_scratch_region(1);
    SetRectRgn(accumulated, 0, 0, 0, 0);
    HDWP positions = BeginDeferWindowPos(1);
    HWND previous = HWND_TOP;
    for (int l = 0; l < g_layers.count; ++l) {
        // Overlays on the main 3D view lie below the other windows of their layer.
        for (int pass = 0; pass < 2; ++pass) {
            const WINDOWLAYER& layer = g_layers[l];
            for (int i = 0; i < layer.count; ++i) {
                AWIND* window = layer.items[i];
                AWINDDATA* data = data_of(window);
                if (((window->flags & AWIND_FLAG_OVERLAY) != 0) != (pass == 1)) continue;
                if (!data || !(window->flags & AWIND_FLAG_SHOWN) || !data->child) continue;
                if (GetAncestor(data->child, GA_PARENT) != device_window) continue;
                if (positions)
                    positions = DeferWindowPos(positions, data->child, previous, 0, 0, 0, 0,
                                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                previous = data->child;
                if (window->surface_id || (window->flags & (AWIND_FLAG_OVERLAY | AWIND_FLAG_SEE_THROUGH))) continue;
                CombineRgn(data->cover_region, accumulated, nullptr, RGN_COPY);
                RECT r{};
                if (!(window->flags & AWIND_FLAG_COLOUR_KEYED)) {
                    GetWindowRect(data->child, &r);
                    MapWindowPoints(nullptr, device_window, reinterpret_cast<POINT*>(&r), 2);
                }
                SetRectRgn(rectangle, r.left, r.top, r.right, r.bottom);
                CombineRgn(accumulated, accumulated, rectangle, RGN_OR);
            }
        }
    }
    if (positions) EndDeferWindowPos(positions);
}

}  // namespace

const LayerTable& window_layers() { return g_layers; }

HRGN layer_scratch_region(int which) {
    if (!g_scratch[which]) g_scratch[which] = CreateRectRgn(0, 0, 0, 0);
    return g_scratch[which];
}

void window_order_add(AWIND* window) {
    int at = 0;
    while (at < g_layers.count && g_layers[at].key > window->layer) ++at;
    if (at == g_layers.count || g_layers[at].key != window->layer) {
        WINDOWLAYER* layer = g_layers.InsertAt(at);
        *layer = WINDOWLAYER{nullptr, 0, 0, window->layer};
    }
    if (index_in(g_layers[at], window) < 0) insert_front(g_layers[at], window);
}

void window_order_remove(AWIND* window) {
    for (int l = 0; l < g_layers.count; ++l) {
        WINDOWLAYER& layer = g_layers[l];
        const int i = index_in(layer, window);
        if (i < 0) continue;
        for (int j = i; j + 1 < layer.count; ++j) layer.items[j] = layer.items[j + 1];
        if (--layer.count > 0) return;
        delete[] layer.items;
        g_layers.RemoveAt(l);
        if (g_layers.count > 0) return;
        g_layers.FreeStorage();
        for (HRGN& region : g_scratch) {
            if (region) DeleteObject(region);
            region = nullptr;
        }
        return;
    }
}

void window_order_apply() {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (g_applying || application_exiting() || !manager || g_layers.count == 0) return;
    g_applying = true;  // the deferred positioning sends messages that may restack again
    for (int d = 0; d < manager->GetDeviceCount(); ++d) {
        IDisplayDevice* device = manager->GetDevice(d);
        if (device && device->IsActive()) stack_device(device);
    }
    g_applying = false;
}

}  // namespace shell

APPFRAME_API int APPFRAME_CALL app_window_order_get(AWIND** window, DWORD layer, int n) {
    return shell::order_get(window, layer, n, true);
}

APPFRAME_API int APPFRAME_CALL app_window_order_get_all(AWIND** window, DWORD layer, int n) {
    return shell::order_get(window, layer, n, false);
}

APPFRAME_API int APPFRAME_CALL app_window_to_front(AWIND* window) {
    if (!window || (window->flags & AWIND_FLAG_VIEW_HOST)) return -1;
    shell::WINDOWLAYER* layer = shell::find_layer(window->layer);
    const int i = layer ? shell::index_in(*layer, window) : -1;
    if (i < 0) return -1;
    for (int j = i; j > 0; --j) layer->items[j] = layer->items[j - 1];
    layer->items[0] = window;
    shell::window_order_apply();
    return 0;
}
