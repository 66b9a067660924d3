#include "shell/application/system_queries.hxx"

#include "appframe/files.h"

namespace shell {
namespace {

ULONGLONG total_physical_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool free_disk_bytes(ULONGLONG* bytes) {
    VAR64 total{}, free_bytes{};
    if (file_disk_space_size(nullptr, &total, &free_bytes) != APPFRAME_OK) return false;
    *bytes = (static_cast<ULONGLONG>(free_bytes.hi) << 32) | free_bytes.lo;
    return true;
}

bool remote_session() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

UINT ansi_code_page() { return GetACP(); }

bool system_locale_name(wchar_t* name, int size) { return GetSystemDefaultLocaleName(name, size) > 0; }

LCID user_default_lcid() { return GetUserDefaultLCID(); }

bool time_zone_bias(long* bias) {
    TIME_ZONE_INFORMATION zone{};
    const DWORD result = GetTimeZoneInformation(&zone);
    if (result == TIME_ZONE_ID_UNKNOWN || result == TIME_ZONE_ID_INVALID) return false;
    *bias = zone.Bias;
    return true;
}

int colour_bits_of(HDC dc) { return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL); }

bool screen_colour_bits(int* bits) {
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    *bits = colour_bits_of(dc);
    ReleaseDC(nullptr, dc);
    return true;
}

bool same_display_format() { return GetSystemMetrics(SM_SAMEDISPLAYFORMAT) != 0; }

struct Enumeration {
    MonitorDesc* out;
    size_t capacity;
    size_t count;
};

BOOL CALLBACK enumerate(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    auto* e = reinterpret_cast<Enumeration*>(context);
    if (e->count == e->capacity) return FALSE;
    MonitorDesc& d = e->out[e->count];
    d = {};
    d.info.cbSize = sizeof d.info;
    if (!GetMonitorInfoA(monitor, &d.info)) return TRUE;
    HDC dc = CreateDCA("DISPLAY", d.info.szDevice, nullptr, nullptr);
    d.colour_bits = dc ? colour_bits_of(dc) : 32;
    if (dc) DeleteDC(dc);
    ++e->count;
    return TRUE;
}

size_t monitors(MonitorDesc* out, size_t capacity) {
    Enumeration e{out, capacity, 0};
    EnumDisplayMonitors(nullptr, nullptr, enumerate, reinterpret_cast<LPARAM>(&e));
    return e.count;
}

RECT virtual_screen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool preferred_monitor(MONITORINFOEXA* out) {
    HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL);
    if (!monitor) return false;
    out->cbSize = sizeof *out;
    return GetMonitorInfoA(monitor, out) != FALSE;
}

bool install_key_exists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool timer_caps(UINT* minimum, UINT* maximum) {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    *minimum = caps.wPeriodMin;
    *maximum = caps.wPeriodMax;
    return true;
}

bool debugger_present() { return IsDebuggerPresent() != FALSE; }

bool reset_keys_held() { return (GetKeyState(VK_CAPITAL) & 0x8000) && (GetKeyState(VK_CONTROL) & 0x8000); }

constexpr SystemQueries kSystem{total_physical_memory, free_disk_bytes, remote_session,   ansi_code_page,
                                system_locale_name,    user_default_lcid, time_zone_bias, screen_colour_bits,
                                same_display_format,   monitors,          virtual_screen, preferred_monitor,
                                install_key_exists,    timer_caps,        debugger_present, reset_keys_held};

}  // namespace

SystemQueries& system_queries() {
    static SystemQueries queries = kSystem;
    return queries;
}

}  // namespace shell
