// The application folder, the language library, the per-user settings file
// and its reset, and the temporary folder.
#include <windows.h>

#include <knownfolders.h>

#include <cstring>
#include <string>

#include "appframe/command_line.h"
#include "appframe/paths.h"
#include "modules/utility.h"
#include "platform/config/command_line.hxx"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/resources/resources.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr DWORD kMessageSettingsFile = 20;

// Folder (ending in "\") and base name without extension of the host executable.
bool split_host_path(std::string& folder, std::string& name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(app_state().host_instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const char* slash = std::strrchr(path, '\\');
    if (!slash) return false;
    folder.assign(path, static_cast<size_t>(slash - path + 1));
    name = slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return !name.empty();
}

bool switch_given(DWORD index) { return command_line_switch_exists(index) != SWITCH_NOT_GIVEN; }

// The CFG switch given without a value (or with an empty one).
bool cfg_switch_empty() {
    const SWITCH_ENUM state = command_line_switch_exists(platform::kSwitchCfg);
    if (state == SWITCH_GIVEN) return true;
    if (state != SWITCH_GIVEN_WITH_VALUE) return false;
    char value[MAX_PATH] = "";
    command_line_string_get(platform::kSwitchCfg, value, sizeof value);
    return value[0] == '\0';
}

void strip_trailing_backslashes(char* path) {
    size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == '\\') path[--length] = '\0';
}

}  // namespace

DWORD init_paths_and_settings_file() {
    ApplicationState& s = app_state();
    std::string folder, name;
    if (!split_host_path(folder, name)) return kStartupFailed;
    lstrcpynA(s.application_folder, folder.c_str(), MAX_PATH);
    lstrcpynA(s.executable_name, name.c_str(), MAX_PATH);
    lstrcpynA(s.language_library_path, (folder + "language.dll").c_str(), MAX_PATH);
    platform::set_application_folder(s.application_folder);
    platform::language_library_default_path_set(s.language_library_path);
    if (!platform::language_library_load()) return kStartupFailed;

    if (platform::settings_file_path_make(s.executable_name) != APPFRAME_OK ||
        !platform::settings_file_path(s.settings_file_path)) {
        host_message(kMessageSettingsFile);
        return kStartupFailed;
    }
    HANDLE file = CreateFileA(s.settings_file_path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        host_message(kMessageSettingsFile);
        return kStartupFailed;
    }
    CloseHandle(file);  // a first run leaves an empty file

    // A second instance only hands its command line over: the running
    // instance's settings file is not its to reset.
    const bool other_instance = FindWindowA("QVWXMAIN", nullptr) != nullptr;
    if (!other_instance) {
        if (switch_given(platform::kSwitchResetIni) || system_queries().reset_keys_held())
            DeleteFileA(s.settings_file_path);
        if (cfg_switch_empty()) DeleteFileA(s.settings_file_path);
    }
    platform::settings_file_path_set(s.settings_file_path);  // the cache must not keep the old file
    if (platform::settings_file_seed(s.executable_name, s.language_library_path) != APPFRAME_OK)
        return kStartupFailed;
    return kStartupGoOn;
}

void temp_folder_delete() {
    char temp[MAX_PATH], product[MAX_PATH];
    if (file_shell_path_make_temp(0, temp, MAX_PATH, nullptr, nullptr) != 0) return;
    if (file_shell_path_make(FOLDERID_RoamingAppData, 0, product, MAX_PATH, nullptr, nullptr) != 0) return;
    strip_trailing_backslashes(temp);
    strip_trailing_backslashes(product);
    // An empty temporary sub-path would name the product folder itself, with the settings file in it.
    if (!temp[0] || lstrcmpiA(temp, product) == 0) return;
    if (directory_exists(temp)) directory_delete(temp);
}

}  // namespace shell
