/* A tiny add-on module for the add-on manager's tests. It records its own start
   and stop (process attach and detach) with its file name, one line each, in the
   file named by APPFRAME_ADDON_TEST_LOG. */
#include <windows.h>
#include <string.h>

static void record(HINSTANCE instance, const char* event) {
    char log[MAX_PATH], path[MAX_PATH], line[MAX_PATH + 16];
    if (!GetEnvironmentVariableA("APPFRAME_ADDON_TEST_LOG", log, sizeof log)) return;
    DWORD length = GetModuleFileNameA(instance, path, sizeof path);
    if (!length || length >= sizeof path) return;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    lstrcpyA(line, event);
    lstrcatA(line, " ");
    lstrcatA(line, name);
    lstrcatA(line, "\n");
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) record(instance, "start");
    if (reason == DLL_PROCESS_DETACH) record(instance, "stop");
    return TRUE;
}
