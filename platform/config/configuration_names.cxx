// The configuration lock, the settings file path and the full names of files.
#include <cstring>

#include "appframe/paths.h"
#include "platform/config/configuration.hxx"

namespace platform {
namespace {

// Created during static initialisation, before any configuration call.
CriticalSection g_configuration_lock;
char g_settings_path[MAX_PATH];

}  // namespace

CriticalSection& configuration_lock() { return g_configuration_lock; }

void settings_file_path_set(const char* path) {
    {
        CriticalSectionLock guard(g_configuration_lock);
        lstrcpynA(g_settings_path, path ? path : "", MAX_PATH);
    }
    settings_cache_clear();
}

bool settings_file_path(char* buffer) {
    CriticalSectionLock guard(g_configuration_lock);
    lstrcpynA(buffer, g_settings_path, MAX_PATH);
    return buffer[0] != '\0';
}

bool configuration_full_name(const char* file, FILETYPE type, char* out) {
    if (!file) return settings_file_path(out);
    // Qualified once more the same way, which leaves a qualified name unchanged.
    char first[MAX_PATH];
    if (file_path_qualify(first, MAX_PATH, file, type) == 0 && file_path_qualify(out, MAX_PATH, first, type) == 0)
        return true;
    out[0] = '\0';
    return false;
}

}  // namespace platform
