/* An add-on module for the launcher's tests. Each call of its start and stop
   functions appends a line "<module file> <function> <detail>" to the file
   named by VELALINK_ADDON_LOG. The kind it is built as decides its functions:
   ADDON_VELALINK  VelaLinkStart(command line), failing with 7 for "fail"; VelaLinkStop
   ADDON_PLAIN     DLLStart(), DLLStop()
   ADDON_VDK       DLLStart(object), DLLStop()
   ADDON_NO_STOP   DLLStart() alone
   Every kind exports the data symbol "Panels". */
#include <windows.h>
#include <unknwn.h>
#include <string.h>

__declspec(dllexport) void* Panels = 0;

static HINSTANCE g_instance;

static void record(const char* function, const char* detail) {
    char log[MAX_PATH], path[MAX_PATH], line[3 * MAX_PATH];
    if (!GetEnvironmentVariableA("VELALINK_ADDON_LOG", log, sizeof log)) return;
    DWORD length = GetModuleFileNameA(g_instance, path, sizeof path);
    if (!length || length >= sizeof path) return;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    lstrcpynA(line, name, MAX_PATH);
    lstrcatA(line, " ");
    lstrcatA(line, function);
    lstrcatA(line, " ");
    lstrcpynA(line + lstrlenA(line), detail ? detail : "", MAX_PATH);
    lstrcatA(line, Panels ? " panels\n" : "\n");
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

#if defined(ADDON_VELALINK)
__declspec(dllexport) int __stdcall VelaLinkStart(const char* command_line) {
    record("VelaLinkStart", command_line);
    return command_line && strcmp(command_line, "fail") == 0 ? 7 : 0;
}
__declspec(dllexport) void __stdcall VelaLinkStop(void) { record("VelaLinkStop", ""); }
#elif defined(ADDON_VDK)
__declspec(dllexport) void __stdcall DLLStart(IUnknown* vdk) {
    IUnknown* again = NULL;
    const int usable = vdk && vdk->lpVtbl->QueryInterface(vdk, &IID_IUnknown, (void**)&again) == S_OK;
    if (again) again->lpVtbl->Release(again);
    record("DLLStart", usable ? "vdk" : "no-vdk");
}
__declspec(dllexport) void __stdcall DLLStop(void) { record("DLLStop", ""); }
#else
__declspec(dllexport) void __stdcall DLLStart(void) { record("DLLStart", ""); }
#if !defined(ADDON_NO_STOP)
__declspec(dllexport) void __stdcall DLLStop(void) { record("DLLStop", ""); }
#endif
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}
