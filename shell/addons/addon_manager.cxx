// The add-on manager: the scan of the packages folder, unloading and the queries.
#include "shell/addons/addon_manager.hxx"

#include <utility>

#include "appframe/addons.h"
#include "appframe/paths.h"
#include "appframe/strings.h"
#include "platform/files/path_hooks.hxx"

namespace {

constexpr size_t kMaxFolderName = 63;

bool has_name(const shell::AddonRecord& record, const char* name) {
    return string_compare_ignore_case(name, record.folder) == 0 || string_compare_ignore_case(name, record.name) == 0;
}

// The first package of that name that satisfies the test, or null.
template <typename Test>
const shell::AddonRecord* find_package(const char* name, Test test) {
    if (!name) return nullptr;
    for (const auto& record : shell::addon_manager().packages)
        if (has_name(record, name) && test(record)) return &record;
    return nullptr;
}

}  // namespace

namespace shell {

AddonManager& addon_manager() {
    static AddonManager manager;
    return manager;
}

void addon_scan() {
    AddonManager& manager = addon_manager();
    // Without an application folder there is no packages folder: never the current folder.
    std::string application = platform::application_folder();
    if (!application.empty()) {
        std::string packages = application + "Addons\\";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((packages + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string folder = found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || folder[0] == '.') continue;
                // A longer name would not fit the record, and a cut one names another folder.
                if (folder.size() > kMaxFolderName) continue;
                std::string description = packages + folder + "\\" + folder + ".xml";
                std::string bin = packages + folder + "\\bin\\";
                if (addon_file_exists(description) && directory_exist(bin.c_str()) == 0)
                    addon_load_manifest(folder, description, bin);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    manager.loaded = 1;
}

}  // namespace shell

APPFRAME_API void APPFRAME_CALL LoadAddons(void) {
    if (!shell::addon_manager().loaded) shell::addon_scan();
}

APPFRAME_API void APPFRAME_CALL UnloadAddons(void) {
    shell::AddonManager& manager = shell::addon_manager();
    if (!manager.loaded) return;
    manager.packages.clear();
    std::vector<HMODULE> modules = std::exchange(manager.modules, {});
    for (HMODULE module : modules) FreeLibrary(module);
    manager.loaded = 0;
}

APPFRAME_API BOOL APPFRAME_CALL addon_available(const char* name, DWORD major, DWORD minor, DWORD sub) {
    return find_package(name, [&](const shell::AddonRecord& r) {
               return r.major >= major && r.minor >= minor && r.sub >= sub;
           }) != nullptr;
}

APPFRAME_API BOOL APPFRAME_CALL addon_major_version_available(const char* name, DWORD major) {
    return find_package(name, [&](const shell::AddonRecord& r) { return r.major == major; }) != nullptr;
}

APPFRAME_API BOOL APPFRAME_CALL addon_minor_version_available(const char* name, DWORD major, DWORD minor) {
    return find_package(name, [&](const shell::AddonRecord& r) { return r.major == major && r.minor == minor; }) !=
           nullptr;
}

APPFRAME_API BOOL APPFRAME_CALL addon_version_available(const char* name, DWORD major, DWORD minor, DWORD sub) {
    return find_package(name, [&](const shell::AddonRecord& r) {
               return r.major == major && r.minor == minor && r.sub == sub;
           }) != nullptr;
}

APPFRAME_API BOOL APPFRAME_CALL get_addon_data_directory(const char* name, char* buffer, DWORD size) {
    if (!buffer || !size) return FALSE;
    buffer[0] = '\0';
    const shell::AddonRecord* record = find_package(name, [](const shell::AddonRecord&) { return true; });
    if (!record) return FALSE;
    // Uses the folder name, also when the package was found by its Name.
    std::string folder = platform::application_folder() + "Addons\\" + record->folder + "\\data\\";
    if (folder.size() >= size) return FALSE;  // a cut path would name another folder
    lstrcpynA(buffer, folder.c_str(), static_cast<int>(size));
    return TRUE;
}
