// A module of an add-on package for the add-on tests, copied into the packages
// under several names. Its start and stop are lines of the file that
// APPFRAME_ADDON_TEST_LOG names; at the first frame (the menu bar is built once
// start-up is done) it puts an item in the menu bar ("<file name> item", through
// the library's exports); the item's command adds a line naming the command and
// what the library answers of the packages named in APPFRAME_ADDON_TEST_QUERIES
// ("name,major,minor,sub;...").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using MenuCallback = void(__stdcall*)(DWORD);
using MenuAppend = DWORD(__stdcall*)(DWORD, DWORD, const char*, MenuCallback);
using Available = BOOL(__stdcall*)(const char*, DWORD, DWORD, DWORD);
using DataDirectory = BOOL(__stdcall*)(const char*, char*, DWORD);
using ChainProc = void(__stdcall*)(unsigned, void*);
using ChainChange = DWORD(__stdcall*)(int, ChainProc);
constexpr int kEveryFrameChain = 6;

char g_name[MAX_PATH] = "";

template <typename T>
T library_function(const char* name) {
    HMODULE library = GetModuleHandleA("appframe.dll");
    return reinterpret_cast<T>(reinterpret_cast<void*>(library ? GetProcAddress(library, name) : nullptr));
}

void record(const std::string& line) {
    char log[MAX_PATH];
    if (!GetEnvironmentVariableA("APPFRAME_ADDON_TEST_LOG", log, sizeof log)) return;
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// "<name> available=<a> version=<v> major=<m> minor=<n> data=<folder>" for each query.
void record_answers() {
    char queries[2048];
    if (!GetEnvironmentVariableA("APPFRAME_ADDON_TEST_QUERIES", queries, sizeof queries)) return;
    auto available = library_function<Available>("addon_available");
    auto exact = library_function<Available>("addon_version_available");
    auto major = library_function<BOOL(__stdcall*)(const char*, DWORD)>("addon_major_version_available");
    auto minor = library_function<BOOL(__stdcall*)(const char*, DWORD, DWORD)>("addon_minor_version_available");
    auto data = library_function<DataDirectory>("get_addon_data_directory");
    if (!available || !exact || !major || !minor || !data) return record("answers: not exported");
    for (char* query = std::strtok(queries, ";"); query; query = std::strtok(nullptr, ";")) {
        char name[256] = "";
        unsigned v[3] = {0, 0, 0};
        if (std::sscanf(query, "%255[^,],%u,%u,%u", name, &v[0], &v[1], &v[2]) != 4) continue;
        char folder[MAX_PATH] = "";
        const BOOL found = data(name, folder, sizeof folder);
        char line[1024];
        std::snprintf(line, sizeof line, "%s available=%d version=%d major=%d minor=%d data=%s", name,
                      available(name, v[0], v[1], v[2]), exact(name, v[0], v[1], v[2]), major(name, v[0]),
                      minor(name, v[0], v[1]), found ? folder : "(none)");
        record(line);
    }
}

void __stdcall chosen(DWORD id) {
    record("chosen " + std::to_string(id) + " " + g_name);
    record_answers();
}

bool g_item_added = false;

void __stdcall first_frame(unsigned, void*) {
    if (g_item_added) return;
    g_item_added = true;
    // The menu bar's last menu; the id the library chose is the item's command.
    auto append = library_function<MenuAppend>("Corvex_Menu_Append");
    const DWORD id = append ? append(0x1005, 0, (std::string(g_name) + " item").c_str(), chosen) : 0;
    record("item " + std::to_string(id) + " " + g_name);
}

void start(HINSTANCE instance) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(instance, path, sizeof path);
    if (!length || length >= sizeof path) return;
    const char* slash = std::strrchr(path, '\\');
    lstrcpynA(g_name, slash ? slash + 1 : path, sizeof g_name);
    record(std::string("start ") + g_name);
    if (auto insert = library_function<ChainChange>("chain_insert")) insert(kEveryFrameChain, first_frame);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) start(instance);
    if (reason == DLL_PROCESS_DETACH) {
        if (auto remove = library_function<ChainChange>("chain_delete")) remove(kEveryFrameChain, first_frame);
        record(std::string("stop ") + g_name);
    }
    return TRUE;
}
