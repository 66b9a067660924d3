// The choice of monitor for the main window and the window's first placement.
#include <cstdio>
#include <cstring>

#include "platform/platform_hooks.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr LONG kMinimumWidth = 1024;
constexpr LONG kMinimumHeight = 720;
constexpr size_t kMaxMonitors = 32;
constexpr UINT kString24Bit = 62551;
constexpr UINT kStringTooSmall = 62549;

struct MonitorChoice {
    char name_sought[32];
    bool primary_seen;
    int colour_state;  // 0 one format, not 24-bit; 1 formats differ; 2 a 24-bit monitor
    MONITORINFOEXA candidate;
    MONITORINFOEXA named;
};

bool valid(const MONITORINFOEXA& info) { return info.cbSize != 0; }
LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }
bool large_enough(const MONITORINFOEXA& info) {
    return width(info.rcMonitor) >= kMinimumWidth && height(info.rcMonitor) >= kMinimumHeight;
}
bool primary(const MONITORINFOEXA& info) { return (info.dwFlags & MONITORINFOF_PRIMARY) != 0; }

// One monitor of the enumeration; false stops it.
bool monitor_choice_enum(MonitorChoice& c, const MonitorDesc& monitor) {
    const MONITORINFOEXA& info = monitor.info;
    if (c.colour_state == 1 && monitor.colour_bits == 24) {
        c.colour_state = 2;
        return false;
    }
    bool considered = !valid(c.candidate);
    if (primary(info)) {
        c.primary_seen = true;
        considered = true;
    }
    if (considered && large_enough(info)) c.candidate = info;
    if (!c.name_sought[0]) return !(c.primary_seen && valid(c.candidate) && c.colour_state != 1);
    if (std::strcmp(c.name_sought, info.szDevice) != 0) return true;
    c.name_sought[0] = '\0';
    if (!large_enough(info)) return true;
    c.named = info;
    return c.colour_state == 1;
}

bool inside(const RECT& area, LONG x, LONG y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; }

}  // namespace

DWORD choose_monitor(MONITORINFOEXA* named, MONITORINFOEXA* candidate) {
    const SystemQueries& q = system_queries();
    MonitorChoice c{};
    if (valid(*named)) {
        lstrcpynA(c.name_sought, named->szDevice, sizeof c.name_sought);
        named->cbSize = 0;
    }
    int bits = 0;
    if (!q.screen_colour_bits(&bits)) return kStartupFailed;
    c.colour_state = q.same_display_format() ? (bits == 24 ? 2 : 0) : 1;
    MonitorDesc monitors[kMaxMonitors];
    const size_t count = q.monitors(monitors, kMaxMonitors);
    for (size_t i = 0; i < count && c.colour_state != 2; ++i)
        if (!monitor_choice_enum(c, monitors[i])) break;
    if (c.colour_state == 2) return kMonitor24Bit;
    *candidate = c.candidate;
    *named = c.named;
    return valid(*candidate) || valid(*named) ? 0 : kMonitorNone;
}

DWORD choose_window_placement(const MONITORINFOEXA* preferred, RECT* rect) {
    const char* settings = app_state().settings_file_path;
    char fullscreen[MAX_PATH] = "";
    GetPrivateProfileStringA("DISPLAY", "Fullscreen", "", fullscreen, sizeof fullscreen, settings);
    const char* key = lstrcmpiA(fullscreen, "True") == 0 ? "LocationFullScreen" : "Location";
    char location[MAX_PATH] = "";
    GetPrivateProfileStringA("MAIN", key, "", location, sizeof location, settings);

    MONITORINFOEXA named{}, candidate{};
    int left = 0, top = 0, right = 0, bottom = 0;
    char device[32] = "";
    if (std::sscanf(location, "%d,%d,%d,%d,%31s", &left, &top, &right, &bottom, device) == 5) {
        SetRect(rect, left, top, right, bottom);
        named.cbSize = sizeof named;
        lstrcpynA(named.szDevice, device, sizeof named.szDevice);
    } else {
        SetRectEmpty(rect);
        if (preferred) named = *preferred;
    }
    if (const DWORD code = choose_monitor(&named, &candidate)) return code;

    const MONITORINFOEXA* base = &candidate;
    if (!valid(named)) {
        SetRectEmpty(rect);
    } else {
        OffsetRect(rect, named.rcWork.left, named.rcWork.top);
        if (!inside(system_queries().virtual_screen(), rect->left, rect->top)) {
            SetRectEmpty(rect);
            const bool candidate_instead = !primary(named) && valid(candidate) && primary(candidate);
            base = candidate_instead ? &candidate : &named;
        }
    }
    if (IsRectEmpty(rect)) {
        const LONG w = width(base->rcMonitor), h = height(base->rcMonitor);
        const LONG cw = w > kMinimumWidth ? kMinimumWidth : w * 3 / 4;
        const LONG ch = w > kMinimumWidth ? kMinimumHeight : h * 3 / 4;
        const LONG x = base->rcWork.left + (w - cw) / 2, y = base->rcWork.top + (h - ch) / 2;
        SetRect(rect, x, y, x + cw, y + ch);
        AdjustWindowRect(rect, WS_OVERLAPPEDWINDOW, TRUE);
    }
    return 0;
}

HRESULT ask_open_display_settings(DWORD code) {
    char text[1024] = "";
    HMODULE language = platform::language_module();
    if (code == kMonitor24Bit) {
        LoadStringA(language, kString24Bit, text, sizeof text);
    } else if (code == kMonitorNone) {
        char format[1024] = "";
        LoadStringA(language, kStringTooSmall, format, sizeof format);
        DWORD_PTR inserts[] = {static_cast<DWORD_PTR>(kMinimumWidth), static_cast<DWORD_PTR>(kMinimumHeight)};
        if (!FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, text,
                            sizeof text, reinterpret_cast<va_list*>(inserts)))
            lstrcpynA(text, format, sizeof text);
    } else {
        return E_FAIL;
    }
    if (ErrorMsgEx(0, text, MB_YESNO) != IDYES) return 1;
    if (!application_launch_control_panel_applet(nullptr, "desk.cpl desk,@Settings /Action", SW_SHOWNORMAL, TRUE,
                                                 nullptr))
        return E_FAIL;
    return 1;
}

}  // namespace shell
