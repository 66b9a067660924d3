// Numbered strings and binary resources, looked up in the resource libraries that
// modules register (newest first) and then in the language library.
#pragma once

#include "appframe/base.h"
#include "appframe/paths.h"

// Length copied (cut to size - 1 characters and a NUL); 0 when no library has the string.
APPFRAME_API DWORD APPFRAME_CALL resource_string_get(DWORD number, char* buffer, DWORD size);
// Length, and the string in a new memory-manager block (the caller frees it with
// memory_free); 0 and a null pointer when not found.
APPFRAME_API DWORD APPFRAME_CALL resource_string_get_alloc(DWORD number, char** text);
// Writes the whole resource into the file (replacing it): 0, or -1.
APPFRAME_API DWORD APPFRAME_CALL resource_copy_to_file(const char* file, FILETYPE type, const char* name,
                                                       const char* resource_type);
// Loads "<name>.fll" from the resource libraries' folder of the application folder
// and registers it: 0 and its handle, or -1 and null.
APPFRAME_API DWORD APPFRAME_CALL resource_file_register(const char* name, HMODULE* module);
// Registers a module that is already loaded: 0 and the handle, or -1 and null for a null module.
APPFRAME_API DWORD APPFRAME_CALL resource_file_register_self(HMODULE module, HMODULE* registered);
// Forgets a registered module (it stays loaded): 0, or -1 when it was not registered.
APPFRAME_API DWORD APPFRAME_CALL resource_file_unregister(HMODULE module);
