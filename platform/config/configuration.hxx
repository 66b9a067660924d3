// Internal side of the configuration functions: the settings file, the
// configuration lock and the settings cache.
#pragma once

#include <windows.h>

#include "appframe/paths.h"
#include "platform/config/ini_file.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {

constexpr FILETYPE kFileTypeSettings = 36;  // ".cfg"
constexpr FILETYPE kFileTypeFlight = 39;    // ".flt": never written through these functions

// Serialises every reader and every change of the cache; a cached document is
// only ever used under it (its current section is shared state).
CriticalSection& configuration_lock();

// The per-user settings file. Setting the path empties the cache, whose
// documents for "the settings file" would otherwise be the old file's.
void settings_file_path_set(const char* path);
// Copies the path into a MAX_PATH buffer; false (and an empty buffer) while it is not set.
bool settings_file_path(char* buffer);
// Roaming application-data folder with the product's sub-folders (or the CFGDIR
// folder), the executable's base name and ".cfg"; sets the path. 0, or -1.
DWORD settings_file_path_make(const char* executable_name);
// When the settings file does not exist, copies the seed (the executable's name
// with ".ini" in the application folder; never over a file) and writes
// [LANGUAGE] DLL. 0, or -1 when there is no settings file afterwards.
DWORD settings_file_seed(const char* executable_name, const char* language_library_path);

// The full name of a (file, type) pair into a MAX_PATH buffer: a null file is the
// settings file, any other name is qualified. False (and empty) when that fails.
bool configuration_full_name(const char* file, FILETYPE type, char* out);

// The cached document of a file, parsed now when it is not cached. Caller holds the lock.
IniFile* settings_cache_get(const char* file, FILETYPE type);
// Destroys the file's cached document, if any. Caller holds the lock.
void settings_cache_drop(const char* file, FILETYPE type);
// Destroys every cached document (shut-down).
void settings_cache_clear();

// The write path of the _private writers: refuses type 39; 0, or -1.
DWORD settings_write(const char* section, const char* key, const char* value, const char* file, FILETYPE type);
// The same for the settings file, without the type test.
DWORD settings_file_write(const char* section, const char* key, const char* value);

}  // namespace platform
