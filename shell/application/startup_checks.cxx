// Start-up's checks of the environment: locale, another instance, session,
// memory, disk and the install keys.
#include <clocale>
#include <cwchar>

#include "appframe/command_line.h"
#include "appframe/configuration.h"
#include "modules/utility.h"
#include "platform/config/command_line.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr DWORD kMessageAnotherInstance = 15;
constexpr DWORD kMessageRemoteSession = 21;
constexpr DWORD kMessageMemory = 6;
constexpr DWORD kMessageDisk = 14;
constexpr ULONGLONG kMinimumMemory = 0x4000000;  // 64 MiB
constexpr ULONGLONG kMinimumDisk = 0x1E00000;    // 30 MiB
constexpr UINT kWindows1252 = 1252;

const char kContentKey[] = "SOFTWARE\\Wow6432Node\\Kestrom\\Velatrix v3 Content";
const char kSceneryKey[] = "SOFTWARE\\Wow6432Node\\Kestrom\\Velatrix v3 Scenery";

// Hands the switch table to the running instance: true when it took it.
bool forward_command_line(HWND running) {
    static platform::SwitchRecord table[COMMAND_LINE_SWITCH_COUNT];
    platform::command_line_table_get(table, COMMAND_LINE_SWITCH_COUNT);
    COPYDATASTRUCT data{platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes, table};
    return SendMessageA(running, WM_COPYDATA, reinterpret_cast<WPARAM>(app_state().main_window),
                        reinterpret_cast<LPARAM>(&data)) != 0;
}

}  // namespace

void host_message(DWORD id) { ErrorMsgEx(id, nullptr, 0); }

void check_locale() {
    std::setlocale(LC_ALL, "en-US");
    const SystemQueries& q = system_queries();
    if (q.ansi_code_page() == kWindows1252) return;
    static const char kPlain[] =
        "Your current locale is not supported.\n\nPlease use a locale that uses the Windows-1252 character encoding.";
    wchar_t name[86] = L"";
    wchar_t text[1024];
    char* converted = nullptr;
    const bool named =
        q.system_locale_name(name, 86) &&
        std::swprintf(text, 1024,
                      L"Your current locale is not supported: \n\n%ls\n\nPlease use a locale that uses the "
                      L"Windows-1252 character encoding.",
                      name) > 0 &&
        SUCCEEDED(AllocWideCharToMultiByte(text, &converted)) && converted;
    ErrorMsgExStr(named ? converted : kPlain, 0);
    if (converted) FreeStringA(&converted);
}

DWORD check_other_instance() {
    if (HWND running = FindWindowA("QVWXMAIN", nullptr)) {
        if (!forward_command_line(running)) {
            host_message(kMessageAnotherInstance);
            return APP_STARTUP_REFUSED;
        }
        SetForegroundWindow(running);
        if (IsIconic(running)) SendMessageA(running, WM_SYSCOMMAND, SC_RESTORE, 0);
        return APP_STARTUP_HANDED_OVER;
    }
    if (app_state().first_instance == 0) {
        host_message(kMessageAnotherInstance);
        return kStartupFailed;
    }
    if (FindWindowA("SkyruneSplash", nullptr) || FindWindowA(nullptr, "Velatrix\xAE v3 Dialog")) {
        host_message(kMessageAnotherInstance);
        return APP_STARTUP_REFUSED;
    }
    return kStartupGoOn;
}

DWORD check_machine(MONITORINFOEXA* preferred, bool* has_preferred) {
    const SystemQueries& q = system_queries();
    DWORD allow_remote = 0;
    configuration_int_get("MAIN", "ALLOW_REMOTE_SESSION", &allow_remote);
    if (allow_remote == 0 && q.remote_session()) {
        host_message(kMessageRemoteSession);
        return APP_STARTUP_REFUSED;
    }
    *has_preferred = q.preferred_monitor(preferred);
    if (q.total_physical_memory() < kMinimumMemory) {
        host_message(kMessageMemory);
        return kStartupFailed;
    }
    ULONGLONG free_bytes = 0;
    if (allow_remote == 0 && q.free_disk_bytes(&free_bytes) && free_bytes < kMinimumDisk) {
        host_message(kMessageDisk);
        return kStartupFailed;
    }
    return kStartupGoOn;
}

DWORD check_install_keys() {
    const bool content = system_queries().install_key_exists(kContentKey);
    const bool scenery = system_queries().install_key_exists(kSceneryKey);
    if (content && scenery) return kStartupGoOn;
    const char* text = !content && !scenery ? "Velatrix v3 Content and Scenery not installed.  Application will now close."
                       : !content          ? "Velatrix v3 Content not installed.  Application will now close."
                                           : "Velatrix v3 Scenery not installed.  Application will now close.";
    ErrorMsgEx(0, text, 0);
    return APP_STARTUP_NOT_INSTALLED;
}

}  // namespace shell
