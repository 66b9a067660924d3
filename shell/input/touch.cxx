// Multi-touch input: the touch points of WM_TOUCH buffered one per input slot,
// touch ids mapped to slots, and the windows registered for touch.
#include <vector>

#include "shell/input/mouse.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

constexpr DWORD kTouchDown = 0x0002, kTouchMove = 0x0001, kTouchUp = 0x0004;  // TOUCHEVENTF_*
constexpr DWORD kFreeId = 0xFFFFFFFF;
constexpr int kUsableSlots = 31;  // slots 1 to 31 take touch points
// Press-and-hold, tap and barrel feedback, and flicks off.
constexpr ULONG_PTR kTabletProperties = 0x10019;

// The system's touch functions, looked up once; absent ones leave touch off.
struct SystemTouch {
    BOOL(WINAPI* get_info)(HANDLE, UINT, void*, int) = nullptr;
    BOOL(WINAPI* close_handle)(HANDLE) = nullptr;
    BOOL(WINAPI* register_window)(HWND, ULONG) = nullptr;
    BOOL(WINAPI* unregister_window)(HWND) = nullptr;
};

const SystemTouch& system_touch() {
    static const SystemTouch touch = [] {
        SystemTouch t;
        if (HMODULE user = GetModuleHandleA("User32.dll")) {
            t.get_info = reinterpret_cast<decltype(t.get_info)>(GetProcAddress(user, "GetTouchInputInfo"));
            t.close_handle = reinterpret_cast<decltype(t.close_handle)>(GetProcAddress(user, "CloseTouchInputHandle"));
            t.register_window = reinterpret_cast<decltype(t.register_window)>(GetProcAddress(user, "RegisterTouchWindow"));
            t.unregister_window =
                reinterpret_cast<decltype(t.unregister_window)>(GetProcAddress(user, "UnregisterTouchWindow"));
        }
        return t;
    }();
    return touch;
}

// TOUCHINPUT as the system fills it.
struct SystemTouchInput {
    LONG x, y;
    HANDLE source;
    DWORD id, flags, mask, time;
    ULONG_PTR extra;
    DWORD cx, cy;
};
static_assert(sizeof(SystemTouchInput) == 40, "TOUCHINPUT layout");

int system_read(LPARAM handle, UINT count, TouchInput* inputs) {
    const SystemTouch& t = system_touch();
    if (!t.get_info || count == 0) return -1;
    std::vector<SystemTouchInput> raw(count);
    if (!t.get_info(reinterpret_cast<HANDLE>(handle), count, raw.data(), sizeof(SystemTouchInput))) return -1;
    for (UINT i = 0; i < count; ++i) inputs[i] = TouchInput{raw[i].x, raw[i].y, raw[i].id, raw[i].flags};
    return static_cast<int>(count);
}

void system_close(LPARAM handle) {
    if (system_touch().close_handle) system_touch().close_handle(reinterpret_cast<HANDLE>(handle));
}

BOOL system_register(HWND window) {
    return system_touch().register_window ? system_touch().register_window(window, 0) : FALSE;
}

BOOL system_unregister(HWND window) {
    return system_touch().unregister_window ? system_touch().unregister_window(window) : FALSE;
}

MultiTouch::TOUCH_DATA g_samples[kTouchSamples];
DWORD g_ids[kTouchSamples];
std::vector<MultiTouch::TOUCH_DATA> g_listed;

void ids_clear() {
    for (DWORD& id : g_ids) id = kFreeId;
}

const bool g_ids_ready = [] {
    ids_clear();
    return true;
}();

// The slot of a touch id: its map entry, else the first free one; 0 when the map is full.
int slot_of(DWORD id) {
    for (int i = 0; i < kTouchSamples; ++i)
        if (g_ids[i] == id) return i + 1;
    for (int i = 0; i < kTouchSamples; ++i)
        if (g_ids[i] == kFreeId) {
            g_ids[i] = id;
            return i + 1;
        }
    return 0;
}

bool present(const MultiTouch::TOUCH_DATA& s) { return (s.flags & TOUCH_FLAG_SLOT_MASK) != 0; }

}  // namespace

InputSeam& input_seam() {
    static InputSeam seam{nullptr, system_read, system_close, system_register, system_unregister};
    return seam;
}

MultiTouch::TOUCH_DATA* touch_sample(int slot) {
    if (slot < 1 || slot > kTouchSamples) return nullptr;
    MultiTouch::TOUCH_DATA& s = g_samples[slot - 1];
    return present(s) ? &s : nullptr;
}

bool touch_any_contact() {
    for (const auto& s : g_samples)
        if (present(s) && (s.flags & TOUCH_FLAG_CONTACT)) return true;
    return false;
}

int touch_read(HWND, WPARAM wparam, LPARAM lparam) {
    (void)g_ids_ready;
    for (auto& s : g_samples) s.flags &= ~TOUCH_FLAG_CONTACT;
    g_listed.clear();
    const UINT count = LOWORD(wparam);
    InputSeam& seam = input_seam();
    std::vector<TouchInput> inputs(count);
    const int read = count && seam.read ? seam.read(lparam, count, inputs.data()) : -1;
    g_listed.reserve(count);
    for (int i = 0; i < read && i < static_cast<int>(count); ++i) {
        const TouchInput& in = inputs[i];
        if (!in.id || !(in.flags & (kTouchDown | kTouchMove | kTouchUp))) continue;
        const int slot = slot_of(in.id);
        if (slot < 1 || slot > kUsableSlots) continue;
        MultiTouch::TOUCH_DATA sample{};
        sample.x = in.x / 100;
        sample.y = in.y / 100;
        sample.window = WindowFromPoint(POINT{sample.x, sample.y});
        sample.flags = static_cast<BYTE>(slot);
        if (in.flags & (kTouchDown | kTouchMove)) sample.flags |= TOUCH_FLAG_CONTACT;
        if (in.flags & kTouchMove) sample.flags |= TOUCH_FLAG_MOVING;
        MultiTouch::TOUCH_DATA& buffered = g_samples[slot - 1];
        const bool same = (sample.flags & TOUCH_FLAG_MOVING) && present(buffered) && buffered.x == sample.x &&
                          buffered.y == sample.y;
        if (!same) g_listed.push_back(sample);
        buffered = sample;
    }
    if (count && seam.close) seam.close(lparam);
    if (!touch_any_contact()) ids_clear();
    return static_cast<int>(g_listed.size());
}

int touch_listed(MultiTouch::TOUCH_DATA* samples, int max) {
    const int n = static_cast<int>(g_listed.size());
    for (int i = 0; i < n && i < max; ++i) samples[i] = g_listed[i];
    return n < max ? n : max;
}

void touch_register_window(HWND window) {
    if (!window) return;
    SetPropA(window, "MicrosoftTabletPenServiceProperty", reinterpret_cast<HANDLE>(kTabletProperties));
    if (input_seam().register_window) input_seam().register_window(window);  // may fail: no touch hardware
}

void touch_unregister_window(HWND window) {
    if (window && input_seam().unregister_window) input_seam().unregister_window(window);
}

void touch_state_reset() {
    for (auto& s : g_samples) s = MultiTouch::TOUCH_DATA{};
    ids_clear();
    g_listed.clear();
}

}  // namespace shell

using namespace shell;

APPFRAME_API int APPFRAME_CALL get_touch_position(int n, AWIND* window, PIXPOINT* point, BOOL* contact) {
    const MultiTouch::TOUCH_DATA* sample = touch_sample(n);
    if (!sample) return -1;
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (window && !data) return -1;
    POINT p{sample->x, sample->y};
    if (data && data->child) ScreenToClient(data->child, &p);
    if (point) *point = PIXPOINT{p.x, p.y};
    if (contact) *contact = (sample->flags & TOUCH_FLAG_CONTACT) ? TRUE : FALSE;
    if (mouse_cursor_hidden())
        return MOUSE_CURSOR_HIDDEN;
    if (data && data->child && sample->window != data->child) return MOUSE_NOT_OVER_WINDOW;
    return 0;
}

APPFRAME_API BOOL APPFRAME_CALL get_buffered_touch_data(int n, TOUCH_DATA* sample) {
    const MultiTouch::TOUCH_DATA* found = touch_sample(n < 1 ? 1 : n);
    if (!found || !sample) return FALSE;
    *sample = *found;
    return TRUE;
}
