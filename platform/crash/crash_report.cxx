// The crash report: a block in an inheritable file mapping, the attached files,
// and the system's error-reporting client started on that block.
//
// Its own texts live in fixed buffers: it runs inside the exception filter,
// where the library's heap may be what has failed.
#include "platform/crash/crash_report.hxx"

#include <knownfolders.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "appframe/paths.h"
#include "appframe/resources.h"
#include "platform/config/configuration.hxx"
#include "platform/crash/crash.hxx"
#include "platform/crash/crash_report_block.hxx"

namespace platform {
namespace {

constexpr DWORD kErrorTextString = 37;
constexpr char kClientKey[] = "Software\\Microsoft\\PCHealth\\ErrorReporting\\DW\\Installed";
constexpr DWORD kClientAliveWait = 2000000, kClientMutexWait = 20000, kDiagnosticWait = 60000;
constexpr DWORD kStartFlags = CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS;

// Language string 37 in UTF-16, kept after the first success.
const WCHAR* error_text() {
    static WCHAR cached[261];
    if (cached[0]) return cached;
    char text[1024];
    WCHAR wide[1024];
    int length = resource_string_get(kErrorTextString, text, sizeof text)
                     ? MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024) - 1
                     : -1;
    if (length <= 0 || length > 260) return L"A fatal error occurred.";
    std::memcpy(cached, wide, length * sizeof(WCHAR));
    return cached;
}

void fill_block(CrashReportBlock* block, EXCEPTION_POINTERS* pointers) {
    block->size = sizeof *block;
    block->version = 0x00020000;
    block->process_id = GetCurrentProcessId();
    block->thread_id = GetCurrentThreadId();
    block->fault_address = pointers->ExceptionRecord->ExceptionAddress;
    block->exception_pointers = pointers;
    block->constant_44 = 2;
    block->constant_56 = 9;
    block->locale = GetUserDefaultLCID();
    block->constant_68 = 3;
    GetModuleFileNameW(nullptr, block->host_path, 260);
    std::strcpy(block->registry_key, "SOFTWARE\\Kestrom\\Velatrix v3");
    std::wcscpy(block->product_text, L"Kestrom\u00AE Velatrix\u00AE");
    const WCHAR* text = error_text();
    std::memcpy(block->error_text, text, std::wcslen(text) * sizeof(WCHAR));  // at most 260
}

// The client's path from the machine key, or false without the key or value.
bool find_client(char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD size = 260;
    LONG status = RegQueryValueExA(key, "DW0200", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    path[status == ERROR_SUCCESS ? std::min<DWORD>(size, 260) : 0] = '\0';
    return status == ERROR_SUCCESS;
}

// Full paths joined with '|', at most 1023 characters; a path that does not fit is dropped.
struct AttachmentList {
    char text[1024] = {};
    size_t length = 0;
    void add(const char* path) {
        size_t n = std::strlen(path), separator = length ? 1 : 0;
        if (length + separator + n >= sizeof text) return;
        if (separator) text[length++] = '|';
        std::memcpy(text + length, path, n + 1);
        length += n;
    }
};

// A file in the user's roaming application-data folder with the product's sub-folders.
bool product_path(const char* name, char* path) {
    return file_shell_path_make(FOLDERID_RoamingAppData, 0, path, MAX_PATH, nullptr, name) == 0;
}

bool file_exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Runs the system's diagnostic tool from the system folder into the given file;
// true when it finished within the wait.
bool run_diagnostic_tool(const char* output) {
    char tool[MAX_PATH];
    UINT n = GetSystemDirectoryA(tool, MAX_PATH);
    if (!n || n + sizeof "\\dxdiag.exe" > MAX_PATH) return false;
    std::strcat(tool, "\\dxdiag.exe");
    char command[3 * MAX_PATH];
    std::snprintf(command, sizeof command, "\"%s\" /t \"%s\"", tool, output);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(tool, command, nullptr, nullptr, FALSE, kStartFlags, nullptr, nullptr, &startup, &process))
        return false;
    DWORD wait = WaitForSingleObject(process.hProcess, kDiagnosticWait);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return wait != WAIT_TIMEOUT;
}

void collect_attachments(CrashReportBlock* block) {
    AttachmentList list;
    char path[MAX_PATH + 16];
    if (char settings[MAX_PATH]; settings_file_path(settings)) {
        std::snprintf(path, sizeof path, "%s.txt", settings);
        CopyFileA(settings, path, FALSE);
        list.add(path);
    }
    if (product_path("dxdiag.txt", path) && run_diagnostic_tool(path) && file_exists(path)) list.add(path);
    if (product_path("scenery.cfg", path)) {
        char scenery[MAX_PATH + 16] = "";
        if (file_app_dir(scenery, MAX_PATH) == 0) std::strcat(scenery, "scenery.cfg");
        CopyFileA(scenery, path, FALSE);
        list.add(path);
    }
    if (product_path("fdr.dat", path) && flight_data_snapshot_write(path)) list.add(path);
    if (product_path("DLL.xml", path) && file_exists(path)) list.add(path);
    MultiByteToWideChar(CP_ACP, 0, list.text, -1, block->attachments, 1024);
}

bool signalled(HANDLE object) { return WaitForSingleObject(object, 1) == WAIT_OBJECT_0; }

// The client signals the alive event while it works and the done event when it
// has finished; when it stops signalling, the done event is set for it.
void wait_for_client(const CrashReportBlock* block) {
    for (;;) {
        if (WaitForSingleObject(block->alive_event, kClientAliveWait) == WAIT_OBJECT_0) {
            if (signalled(block->done_event)) return;
            continue;
        }
        DWORD taken = WaitForSingleObject(block->mutex, kClientMutexWait);
        if (taken == WAIT_ABANDONED) ReleaseMutex(block->mutex);
        if (taken != WAIT_OBJECT_0) return;
        bool finished = true;
        if (!signalled(block->alive_event)) SetEvent(block->done_event);
        else finished = signalled(block->done_event);
        ReleaseMutex(block->mutex);
        if (finished) return;
    }
}

void run_client(const char* client, HANDLE mapping, CrashReportBlock* block) {
    char command[MAX_PATH + 64];
    std::snprintf(command, sizeof command, "\"%s\" -x -s %u", client, static_cast<unsigned>(reinterpret_cast<UINT_PTR>(mapping)));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, kStartFlags, nullptr, nullptr, &startup, &process))
        return;  // nothing to wait for
    wait_for_client(block);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

void close_if(HANDLE handle) {
    if (handle) CloseHandle(handle);
}

}  // namespace

LONG crash_report(DWORD code, EXCEPTION_POINTERS* pointers) {
    if (code == EXCEPTION_BREAKPOINT || code == EXCEPTION_SINGLE_STEP) return 1;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(CrashReportBlock), nullptr);
    if (!mapping) return 1;
    auto* block = static_cast<CrashReportBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CrashReportBlock)));
    if (!block) {
        CloseHandle(mapping);
        return 1;
    }
    std::memset(block, 0, sizeof *block);
    block->done_event = CreateEventA(&inherit, FALSE, FALSE, nullptr);
    block->alive_event = CreateEventA(&inherit, FALSE, FALSE, nullptr);
    block->mutex = CreateMutexA(&inherit, FALSE, nullptr);
    HANDLE self = GetCurrentProcess();
    bool ready = block->done_event && block->alive_event && block->mutex &&
                 DuplicateHandle(self, self, self, &block->process, PROCESS_ALL_ACCESS, TRUE, 0);
    char client[261];
    if (ready) {
        fill_block(block, pointers);
        if (find_client(client)) {
            collect_attachments(block);
            run_client(client, mapping, block);
        }
    }
    bool pass_on = block->result_flags & kCrashResultPassOn;
    close_if(block->done_event);
    close_if(block->alive_event);
    close_if(block->mutex);
    close_if(block->process);
    UnmapViewOfFile(block);
    CloseHandle(mapping);
    return pass_on ? 0 : 1;
}

}  // namespace platform
