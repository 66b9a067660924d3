#include <winsock2.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "appframe/command_line.h"
#include "appframe/files.h"
#include "appframe/paths.h"
#include "appframe/resources.h"
#include "appframe/velalink.h"
#include "modules/content.h"
#include "modules/devkit.h"
#include "modules/panels.h"
#include "modules/utility.h"
#include "platform/config/command_line.hxx"
#include "platform/containers/growable_array.hxx"
#include "shell/application/application_seams.hxx"
#include "velalink/transport/launcher/launcher.hxx"
#include "velalink/transport/launcher/list_document.hxx"
#include "velalink/transport/handover/transport_window.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

constexpr DWORD kSwitchResetTrust = 21;
constexpr CHAINID kChainSimEvents = 16;
constexpr unsigned kEventAddonsLaunched = 62;
constexpr DWORD kStringNoVersion = 63072;
constexpr DWORD kStringNotice = 63073;
constexpr DWORD kAlertButtons = 192;
constexpr DWORD kAlertSkip = 128;
constexpr size_t kMinLaunchLength = 5;
constexpr size_t kMaxLaunchLength = 0x7FF0 + 5;
constexpr DWORD kStartFlags = CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS;

// {4B31D75B-44CA-4AAA-97F4-30ACD23F14E7}
const GUID kVdkInterface = {0x4B31D75B, 0x44CA, 0x4AAA, {0x97, 0xF4, 0x30, 0xAC, 0xD2, 0x3F, 0x14, 0xE7}};

struct BuiltInPlugin {
    const char* file;
    const char* name;
    DWORD type;
};
const BuiltInPlugin kBuiltInPlugins[3] = {
    {"VelaRadar.dll", "Simulated radar", ADDON_TYPE_VDK},
    {"VelaHeadMountedDisplay.dll", "Head-mounted display", ADDON_TYPE_VDK},
    {"VelaCamera.dll", "Controllable camera", ADDON_TYPE_VDK},
};

platform::GrowableArray<LoadedAddonDll>& loaded_list() {
    static platform::GrowableArray<LoadedAddonDll> list;
    return list;
}

bool switch_given(DWORD index) { return command_line_switch_exists(index) > SWITCH_NOT_GIVEN; }

#define LAUNCH_TRACE(level, ...)                                                 \
    do {                                                                         \
        if (trace_level <= (level)) trace_print(0, TRACE_NO_INDEX, __VA_ARGS__); \
    } while (0)

// The content manager's expansion of the add-on path variables, made a full
// path (a relative name belongs to the application folder); false when either fails.
bool expand_path(const std::string& path, char* out) {
    char error[256] = "";
    IContentManager* manager = content_manager_get(error, sizeof error);
    char expanded[MAX_PATH] = {};
    if (!manager || !manager->ExpandAddonPath(path.c_str(), expanded)) return false;
    return file_path_qualify(out, MAX_PATH, expanded, FILETYPE_NONE) == 0;
}

// The first occurrence of the extension, ignoring case, ends the path.
bool ends_with(const std::string& path, const char* extension) {
    const char* found = StrStrIA(path.c_str(), extension);
    return found && found[strlen(extension)] == '\0';
}

// Empty when no library has the string (resource_string_get answers the length copied).
std::string resource_text(DWORD number) {
    char text[512] = {};
    if (resource_string_get(number, text, sizeof text) == 0) return {};
    return text;
}

std::string version_text(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size > 0) {
        std::string block(size, '\0');
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoA(path, 0, size, block.data()) &&
            VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) && info &&
            length >= sizeof *info) {
            char text[64];
            wsprintfA(text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                      HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
            return text;
        }
    }
    return resource_text(kStringNoVersion);
}

std::string notice_text(const std::string& name, const std::string& version, int entry, const char* path) {
    char compact[MAX_PATH] = {};
    if (!PathCompactPathExA(compact, path, 50, 0)) lstrcpynA(compact, path, sizeof compact);
    const std::string format = resource_text(kStringNotice);
    if (format.empty()) return {};
    DWORD_PTR inserts[4] = {reinterpret_cast<DWORD_PTR>(name.c_str()), reinterpret_cast<DWORD_PTR>(version.c_str()),
                            static_cast<DWORD_PTR>(entry), reinterpret_cast<DWORD_PTR>(compact)};
    char text[1024] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format.c_str(), 0, 0, text,
                        sizeof text, reinterpret_cast<va_list*>(inserts)))
        return {};
    return text;
}

bool length_fits(const std::string& path, const std::string& command_line) {
    const size_t length = path.size() + command_line.size();
    return !path.empty() && length >= kMinLaunchLength && length <= kMaxLaunchLength;
}

// The list file of the folder, or the one given.
std::string list_path_of(bool program_data, const char* file, const char* given) {
    if (given) return given;
    char path[MAX_PATH] = {};
    if (file_shell_path_make(program_data ? FOLDERID_ProgramData : FOLDERID_RoamingAppData, 0, path, MAX_PATH, nullptr,
                             file) != 0)
        return {};
    return path;
}

// Whether ProgramData and RoamingAppData name the same list file (by path, or as the same file on disk).
bool same_list_file(const char* file) {
    const std::string first = list_path_of(true, file, nullptr), second = list_path_of(false, file, nullptr);
    if (first.empty() || second.empty()) return false;
    if (lstrcmpiA(first.c_str(), second.c_str()) == 0) return true;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
        HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(h, info) != 0;
        CloseHandle(h);
        return known;
    };
    return identify(first, &a) && identify(second, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

void launch_exe(const PropertySet& entry, int number, bool verbose, bool manual, bool document_manual, DWORD pause,
                HWND* notice) {
    bool entry_manual = false, new_console = false;
    std::string name, path, command_line;
    entry.GetBool(kPropertyManualLoad, &entry_manual);
    entry.GetText(kPropertyName, &name);
    entry.GetText(kPropertyPath, &path);
    entry.GetText(kPropertyCommandLine, &command_line);
    entry.GetBool(kPropertyNewConsole, &new_console);
    char full[MAX_PATH] = {};
    if (!expand_path(path, full)) return;
    const DWORD flags = kStartFlags | (new_console ? CREATE_NEW_CONSOLE : 0);
    if (file_exist(full, FILETYPE_NONE) != 0) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "File not found: Path=\"%s\"", full);
        return;
    }
    if (!ends_with(full, ".exe")) return;
    // A quotation mark in the path would end the quoted program name early.
    if (!length_fits(full, command_line) || strchr(full, '"')) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "Exe Launch Error: Name=\"%s\"  Path=\"%s\"  CommandLine=\"%s\"", name.c_str(),
                     full, command_line.c_str());
        return;
    }
    const std::string version = version_text(full);
    const std::string text = notice_text(name, version, number, full);
    const bool any_manual = manual || document_manual || entry_manual;
    if (verbose && !any_manual) {
        if (!*notice) {
            *notice = QVCreateModeless(text.c_str(), 0, 0, "", 0);
        } else {
            QVShowModeless(*notice, TRUE);
            QVUpdateModelessMessage(*notice, text.c_str());
        }
    }
    if (any_manual) {
        if (*notice) QVShowModeless(*notice, FALSE);
        if (QVAlert(text.c_str(), kAlertButtons, 0) == kAlertSkip) return;
    }
    if (DoVerifyTrust(0, DVT_PREPARE, full, nullptr) == 0) return;
    std::string line = std::string("\"") + full + "\" " + command_line;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process)) {
        LAUNCH_TRACE(TRACE_LEVEL_NORMAL, "Exe Launched:  Path=\"%s\"  CommandLine=\"%s\"  Version=\"%s\"", full,
                     command_line.c_str(), version.c_str());
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "Exe Launch Failed:  GetLastError=0x%08X  Path=\"%s\"  CommandLine=\"%s\"",
                     static_cast<unsigned>(GetLastError()), full, command_line.c_str());
    }
    if (*notice) Sleep(pause);
}

DWORD addon_type(const std::string& text) {
    if (text.empty()) return ADDON_TYPE_PLAIN;
    if (_stricmp(text.c_str(), "VelaLink") == 0) return ADDON_TYPE_VELALINK;
    if (_stricmp(text.c_str(), "Vdk") == 0) return ADDON_TYPE_VDK;
    return ADDON_TYPE_PLAIN;
}

bool is_loaded(HMODULE module) {
    const auto& list = loaded_list();
    for (int i = 0; i < list.count; ++i)
        if (list.data[i].module == module) return true;
    return false;
}

// Looks the two functions up, tracing each one missing.
void find_functions(HMODULE module, const char* start_name, const char* stop_name, const char* path,
                    const char* command_line, FARPROC* start, FARPROC* stop) {
    *start = GetProcAddress(module, start_name);
    *stop = GetProcAddress(module, stop_name);
    if (command_line) {
        if (!*start)
            LAUNCH_TRACE(TRACE_LEVEL_ERROR,
                         "DLL Start Proc not found:  StartProc=\"%s\"  Path=\"%s\"  CommandLine=\"%s\"", start_name,
                         path, command_line);
        if (!*stop)
            LAUNCH_TRACE(TRACE_LEVEL_ERROR,
                         "DLL Stop Proc not found:  StopProc=\"%s\"  Path=\"%s\"  CommandLine=\"%s\"", stop_name, path,
                         command_line);
    } else {
        if (!*start)
            LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL Start Proc not found:  StartProc=\"%s\"  Path=\"%s\"", start_name,
                         path);
        if (!*stop)
            LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL Stop Proc not found:  StopProc=\"%s\"  Path=\"%s\"", stop_name, path);
    }
}

// Loads the module and calls its start function by type: 0, or the error number.
int load_and_start(const char* path, DWORD type, const char* command_line, const char* start_name,
                   const char* stop_name, HMODULE* loaded, FARPROC* start, FARPROC* stop) {
    HMODULE probe = LoadLibraryExA(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!probe) return -1;
    if (is_loaded(probe)) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL already loaded:  Path=\"%s\"", path);
        FreeLibrary(probe);
        return -2;
    }
    find_functions(probe, start_name, stop_name, path, nullptr, start, stop);
    FreeLibrary(probe);
    if (!*start || !*stop) return -2;
    *loaded = LoadLibraryA(path);
    if (!*loaded) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL Failed to load. Check for missing dependencies.");
        return -3;
    }
    find_functions(*loaded, start_name, stop_name, path, command_line, start, stop);
    if (!*start) return -4;
    if (auto* panels = reinterpret_cast<void**>(GetProcAddress(*loaded, "Panels"))) {
        *panels = get_panels_export_ptr();
        LAUNCH_TRACE(TRACE_LEVEL_VERBOSE, "Panels data export found and set to %p", *panels);
    }
    switch (type) {
        case ADDON_TYPE_VELALINK:
            return reinterpret_cast<AddonStartWithText>(*start)(command_line);
        case ADDON_TYPE_PLAIN:
            reinterpret_cast<AddonStartPlain> (*start)();
            return 0;
        case ADDON_TYPE_VDK: {
            IUnknown* vdk = nullptr;
            VLX::GetVdk(kVdkInterface, reinterpret_cast<void**>(&vdk));
            reinterpret_cast<AddonStartWithObject> (*start)(vdk);
            if (vdk) vdk->Release();
            return 0;
        }
        default:
            return -4;
    }
}

}  // namespace

HRESULT load_addon_dll(const char* path, const char* name, DWORD type, const char* command_line, const char* start_name,
                       const char* stop_name, bool verbose, bool manual_switch, bool document_manual, bool entry_manual,
                       HWND notice, DWORD pause, int entry) {
    const std::string given = path ? path : "";
    const std::string arguments = command_line ? command_line : "";
    char full[MAX_PATH] = {};
    if (!expand_path(given, full)) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "Couldn't expand file's environment variables: Path=\"%s\"", given.c_str());
        return E_FAIL;
    }
    if (file_exist(full, FILETYPE_NONE) != 0) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "File not found: Path=\"%s\"", full);
        return E_FAIL;
    }
    if (!length_fits(full, arguments)) {
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL Load Error:  Path=\"%s\"", full);
        return E_FAIL;
    }
    const std::string version = version_text(full);
    const std::string text = notice_text(name ? name : "", version, entry + 1, full);
    HWND own_notice = nullptr;
    if (manual_switch || document_manual || entry_manual) {
        if (notice) QVShowModeless(notice, FALSE);
        if (QVAlert(text.c_str(), kAlertButtons, 0) == kAlertSkip) return E_FAIL;
    } else if (notice) {
        QVShowModeless(notice, TRUE);
        QVUpdateModelessMessage(notice, text.c_str());
    } else if (verbose) {
        notice = own_notice = QVCreateModeless(text.c_str(), 0, 0, "", 0);
    }
    DWORD trust_flags = 0;
    if (DoVerifyTrust(0, DVT_PREPARE, full, &trust_flags) == 0) return E_FAIL;

    HMODULE module = nullptr;
    FARPROC start = nullptr, stop = nullptr;
    const int error = load_and_start(full, type, arguments.c_str(), start_name, stop_name, &module, &start, &stop);
    HRESULT result = S_OK;
    if (error == 0) {
        LAUNCH_TRACE(TRACE_LEVEL_NORMAL, "DLL Loaded:  Path=\"%s\"  Version=\"%s\"", full, version.c_str());
        loaded_list().Append(LoadedAddonDll{type, module, start, stop});
    } else {
        if (module) FreeLibrary(module);
        LAUNCH_TRACE(TRACE_LEVEL_ERROR, "DLL Load Failed:  Error=%d  Path=\"%s\"", error, full);
        result = E_FAIL;
    }
    if (notice) Sleep(pause);
    if (own_notice) QVCloseModeless(own_notice);
    return result;
}

void launch_exe_addons(bool verbose, bool manual, bool program_data, DWORD pause, const char* list_path) {
    const std::string path = list_path_of(program_data, "EXE.xml", list_path);
    ListDocument document;
    if (path.empty() || file_exist(path.c_str(), FILETYPE_NONE) != 0 || !document.Read(path.c_str())) return;
    bool disabled = false, document_manual = false;
    document.Root().GetBool(kPropertyDisabled, &disabled);
    if (disabled) return;
    document.Root().GetBool(kPropertyManualLoad, &document_manual);
    HWND notice = nullptr;
    int number = 0;
    for (const PropertySet& entry : document.Root().Children(kEntryAddon)) {
        ++number;
        bool entry_disabled = false;
        entry.GetBool(kPropertyDisabled, &entry_disabled);
        if (!entry_disabled) launch_exe(entry, number, verbose, manual, document_manual, pause, &notice);
    }
    if (notice) QVCloseModeless(notice);
}

void load_dll_addons(bool verbose, bool manual, bool program_data, DWORD pause, const char* list_path) {
    const std::string path = list_path_of(program_data, "DLL.xml", list_path);
    if (path.empty() || file_exist(path.c_str(), FILETYPE_NONE) != 0) return;
    ListDocument document;
    if (!document.Read(path.c_str())) {
        ContentErrorReportImpl("Error parsing \"%s.\"", path.c_str());
        return;
    }
    bool disabled = false, document_manual = false;
    document.Root().GetBool(kPropertyDisabled, &disabled);
    if (disabled) return;
    document.Root().GetBool(kPropertyManualLoad, &document_manual);
    int index = -1;
    for (const PropertySet& entry : document.Root().Children(kEntryAddon)) {
        ++index;
        bool entry_disabled = false, entry_manual = false;
        std::string module_path, name, command_line, type_text, start_name, stop_name;
        entry.GetBool(kPropertyDisabled, &entry_disabled);
        entry.GetText(kPropertyPath, &module_path);
        if (entry_disabled || !ends_with(module_path, ".dll")) continue;
        entry.GetBool(kPropertyManualLoad, &entry_manual);
        entry.GetText(kPropertyName, &name);
        entry.GetText(kPropertyCommandLine, &command_line);
        entry.GetText(kPropertyType, &type_text);
        const DWORD type = addon_type(type_text);
        start_name = type == ADDON_TYPE_VELALINK ? "VelaLinkStart" : "DLLStart";
        stop_name = type == ADDON_TYPE_VELALINK ? "VelaLinkStop" : "DLLStop";
        entry.GetText(kPropertyStartFunction, &start_name);
        entry.GetText(kPropertyStopFunction, &stop_name);
        if (load_addon_dll(module_path.c_str(), name.c_str(), type, command_line.c_str(), start_name.c_str(),
                           stop_name.c_str(), verbose, manual, document_manual, entry_manual, nullptr, pause,
                           index) < 0)
            ContentErrorReportImpl("Error loading \"%s.\" in \"%s.\"", module_path.c_str(), path.c_str());
    }
}

void launcher_unload_all() {
    server_inproc_pump(0, nullptr);
    auto& list = loaded_list();
    for (int i = list.count - 1; i >= 0; --i) {
        const LoadedAddonDll entry = list.data[i];
        if (entry.stop) reinterpret_cast<AddonStop>(entry.stop)();
        FreeLibrary(entry.module);
    }
    list.SetSize(0);
}

int loaded_addon_count() { return loaded_list().count; }
const LoadedAddonDll* loaded_addon(int index) {
    return index >= 0 && index < loaded_list().count ? &loaded_list().data[index] : nullptr;
}

namespace {
// Filled at load so that the application's shut-down unloads the modules.
const bool g_seam_filled = [] {
    shell::application_seams().launcher_unload_all = &launcher_unload_all;
    return true;
}();
}  // namespace

}  // namespace velalink

using namespace velalink;

APPFRAME_API void APPFRAME_CALL VelaLink_LaunchAddons(void) {
    const bool reset_trust = switch_given(kSwitchResetTrust);
    if (!reset_trust) DoVerifyTrust(1, DVT_PREPARE, nullptr, nullptr);
    DoVerifyTrust(1, reset_trust ? DVT_CHECK : DVT_LAUNCH, nullptr, nullptr);
    if (!switch_given(platform::kSwitchSafeMode)) {
        endpoint_list_start();
        if (g_ApplicationGlobals.load_builtin_plugins)
            for (const BuiltInPlugin& plugin : kBuiltInPlugins)
                load_addon_dll(plugin.file, plugin.name, plugin.type, "", "DLLStart", "DLLStop", false, false, false,
                               false, nullptr, 0, 0);
        const bool verbose = switch_given(platform::kSwitchVerbose), manual = switch_given(platform::kSwitchManualLoad);
        // With -CFGDIR both folders are the settings folder: a list they share is read once.
        const bool exe_shared = same_list_file("EXE.xml"), dll_shared = same_list_file("DLL.xml");
        launch_exe_addons(verbose, manual, true, 2000);
        if (!exe_shared) launch_exe_addons(verbose, manual, false, 2000);
        load_dll_addons(verbose, manual, true, 2000);
        if (!dll_shared) load_dll_addons(verbose, manual, false, 2000);
    }
    chain_execute(kChainSimEvents, kEventAddonsLaunched, nullptr);
}

APPFRAME_API HRESULT APPFRAME_CALL VelaLink_LoadModule(const char* path) {
    return load_addon_dll(path, "", ADDON_TYPE_PLAIN, "", "DLLStart", "DLLStop", false, false, false, false, nullptr, 0,
                          0) == S_OK
               ? S_OK
               : E_FAIL;
}

APPFRAME_API int APPFRAME_CALL DoVerifyTrust(int, DVT, const char*, DWORD*) { return 1; }
