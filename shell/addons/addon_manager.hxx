// The add-on manager's state and the steps of a scan, for the exports and tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace shell {

struct AddonRecord {
    char folder[64];  // the package's folder name
    char name[128];   // its description's Name, else the folder name
    DWORD major;
    DWORD minor;
    DWORD sub;
};

// One library-wide object. The modules are freed by UnloadAddons (shut-down
// calls it), never from the library's own detach: FreeLibrary under the loader
// lock would run their detach code there.
struct AddonManager {
    DWORD loaded = 0;
    std::vector<AddonRecord> packages;  // in the order found
    std::vector<HMODULE> modules;       // in load order
};
AddonManager& addon_manager();

// Reads every package under the application folder's "Addons\" and sets loaded.
void addon_scan();
// Records the package and loads its modules; false (nothing recorded) when the
// description cannot be loaded.
bool addon_load_manifest(const std::string& folder, const std::string& description, const std::string& bin);
// True when the path names an existing file (not a folder).
bool addon_file_exists(const std::string& path);
// The module path of a LoadList entry: bin + text with "/" turned into "\",
// ".dll" added when the last part has no extension. False when the text is rooted, names a drive or a
// stream, climbs out of bin, or the path does not fit in MAX_PATH.
bool addon_module_path(const std::string& bin, const std::string& text, std::string& path);

}  // namespace shell
