// Add-on packages: folders under the application folder's "Addons\" folder, each
// with a description named after its folder ("<folder>.xml") and a "bin" folder
// holding the modules the description lists. Main thread only.
#pragma once

#include "appframe/base.h"

// Scans and loads the packages, once until the next UnloadAddons.
APPFRAME_API void APPFRAME_CALL LoadAddons(void);
// Forgets the packages and frees the loaded modules, in load order.
APPFRAME_API void APPFRAME_CALL UnloadAddons(void);

// A package answers to its folder name and to its description's Name, ignoring
// case. Each query is 1 for the first package of that name that satisfies it, else 0.

// major, minor and sub each at least the given ones.
APPFRAME_API BOOL APPFRAME_CALL addon_available(const char* name, DWORD major, DWORD minor, DWORD sub);
// Exactly that major.
APPFRAME_API BOOL APPFRAME_CALL addon_major_version_available(const char* name, DWORD major);
// Exactly that major and minor.
APPFRAME_API BOOL APPFRAME_CALL addon_minor_version_available(const char* name, DWORD major, DWORD minor);
// Exactly that version.
APPFRAME_API BOOL APPFRAME_CALL addon_version_available(const char* name, DWORD major, DWORD minor, DWORD sub);

// 1 and "<application folder>Addons\<folder>\data\" in the buffer; 0 (and an
// empty buffer) when no package has that name or the path does not fit.
APPFRAME_API BOOL APPFRAME_CALL get_addon_data_directory(const char* name, char* buffer, DWORD size);
