// Internal side of the resource strings: the language library and the table of
// registered resource libraries.
#pragma once

#include <objidl.h>
#include <windows.h>

#include "appframe/paths.h"

namespace platform {

constexpr DWORD kStringApplicationCaption = 3;
constexpr DWORD kStringResourceFolder = 36946;

// The library used when the settings file names none: set by start-up before the first load.
void language_library_default_path_set(const char* path);
// Loads the language library (the settings file's [LANGUAGE] DLL once its path is
// set, else the default), replacing the one loaded; 1, or 0 after telling the user.
int language_library_load();
// Releases the language library.
void language_library_release();

// Asks the registered libraries from the newest to the oldest, then the language
// library; the first module for which ask is true, or null.
HMODULE resource_library_search(bool (*ask)(HMODULE module, void* context), void* context);

// Frees the table of registered resource libraries (shut-down); they stay loaded.
void resource_file_table_free();

}  // namespace platform
