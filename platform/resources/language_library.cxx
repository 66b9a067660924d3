// The language library: the resource-only library of the user's language, named
// by the settings file, and the application caption taken from it.
#include <cstdio>

#include "appframe/paths.h"
#include "appframe/resources.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/message_box.hxx"
#include "platform/resources/resources.hxx"

namespace platform {
namespace {

constexpr DWORD kCaptionSize = 256;
constexpr DWORD kMessageSize = 256;

char g_default_path[MAX_PATH];
char g_caption[kCaptionSize];

// The path comes from a file the user edits: map it as data, so that none of its code runs.
HMODULE load_resource_only(const char* path) {
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // Systems that do not know the image-resource form refuse the flag.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return module;
}

// The settings file's [LANGUAGE] DLL (default: the default path); a name that is
// not a full path lies in the application folder.
void chosen_path(char* path) {
    char settings[MAX_PATH];
    if (!settings_file_path(settings)) {
        lstrcpynA(path, g_default_path, MAX_PATH);
        return;
    }
    char value[MAX_PATH];
    GetPrivateProfileStringA("LANGUAGE", "DLL", g_default_path, value, MAX_PATH, settings);
    if (file_is_full_path(value)) {
        lstrcpynA(path, value, MAX_PATH);
        return;
    }
    std::snprintf(path, MAX_PATH, "%s%s", application_folder().c_str(), value);
}

DWORD string_for_paths(DWORD number, char* buffer, DWORD size) { return resource_string_get(number, buffer, size); }
const char* caption_for_paths() { return g_caption[0] ? g_caption : nullptr; }

// The path layer takes its numbered parts and its message caption from here.
[[maybe_unused]] const bool g_path_hooks_filled =
    (set_resource_string_proc(string_for_paths), set_application_caption_proc(caption_for_paths), true);

}  // namespace

void language_library_default_path_set(const char* path) { lstrcpynA(g_default_path, path ? path : "", MAX_PATH); }

int language_library_load() {
    language_library_release();
    char path[MAX_PATH];
    chosen_path(path);
    HMODULE module = load_resource_only(path);
    if (!module) {
        const DWORD error = GetLastError();
        char text[kMessageSize];
        std::snprintf(text, sizeof text,
                      "Couldn't Load Language Resource DLL\nError File: %s\nError Code: 0x%lX (%d)\nProgram is "
                      "aborting!",
                      path, error, static_cast<int>(error));
        show_message_box(nullptr, text, "ERROR", MB_OK | MB_ICONERROR);
        return 0;
    }
    set_language_module(module);
    if (LoadStringA(module, kStringApplicationCaption, g_caption, kCaptionSize) <= 0) g_caption[0] = '\0';
    return 1;
}

void language_library_release() {
    if (HMODULE module = language_module()) {
        set_language_module(nullptr);
        FreeLibrary(module);
    }
}

}  // namespace platform
