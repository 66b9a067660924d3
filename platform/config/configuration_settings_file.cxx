// Where the per-user settings file lives, and its seed.
#include <windows.h>
#include <knownfolders.h>

#include <cstring>
#include <string>

#include "appframe/configuration.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"

namespace platform {

DWORD settings_file_path_make(const char* executable_name) {
    if (!executable_name || !executable_name[0]) return APPFRAME_FAIL;
    char path[MAX_PATH];
    if (file_shell_path_make(FOLDERID_RoamingAppData, 0, path, MAX_PATH, nullptr, executable_name) != 0)
        return APPFRAME_FAIL;
    const size_t length = std::strlen(path);
    if (length + 4 >= MAX_PATH) return APPFRAME_FAIL;
    std::memcpy(path + length, ".cfg", 5);
    settings_file_path_set(path);
    return APPFRAME_OK;
}

DWORD settings_file_seed(const char* executable_name, const char* language_library_path) {
    char settings[MAX_PATH];
    if (!executable_name || !language_library_path || !settings_file_path(settings)) return APPFRAME_FAIL;
    if (GetFileAttributesA(settings) != INVALID_FILE_ATTRIBUTES) return APPFRAME_OK;
    const std::string seed = application_folder() + executable_name + ".ini";
    // Never over an existing file; without a seed the file holds the language entry alone.
    CopyFileA(seed.c_str(), settings, TRUE);
    return configuration_string_set("LANGUAGE", "DLL", language_library_path);
}

}  // namespace platform
