#include "host_resources.hxx"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace host_resources {

namespace {

struct HandleEntry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO
    ULONG process_id;
    BYTE object_type;
    BYTE flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
constexpr ULONG kSystemHandleInformation = 16;

std::string read_unix_file(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
    CloseHandle(file);
    return out;
}

// The wineserver's process number on the host system, found once.
long wineserver_pid() {
    static long pid = [] {
        char prefix[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return -1L;
        const std::string wanted = std::string("WINEPREFIX=") + prefix;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
        if (search == INVALID_HANDLE_VALUE) return -1L;
        long result = -1;
        do {
            if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
            const std::string folder = std::string("Z:\\proc\\") + found.cFileName + "\\";
            const std::string name = read_unix_file(folder + "comm");
            if (name.compare(0, 10, "wineserver") != 0) continue;
            std::string environment = read_unix_file(folder + "environ");
            for (char& c : environment)
                if (c == '\0') c = '\n';
            if ((environment + "\n").find(wanted + "\n") != std::string::npos ||
                environment.find(wanted + "/\n") != std::string::npos) {
                result = atol(found.cFileName);
                break;
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return result;
    }();
    return pid;
}

}  // namespace

long handle_count(DWORD process_id) {
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<BYTE> buffer(1 << 20);
    for (int tries = 0; tries < 6; ++tries) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
            long count = 0;
            for (ULONG i = 0; i < table->count; ++i)
                if (table->entries[i].process_id == process_id) ++count;
            return count;
        }
        buffer.resize(buffer.size() * 2 > needed ? buffer.size() * 2 : needed + 65536);
    }
    return -1;
}

long process_kib(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
    if (!process) return -1;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL read = K32GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    return read ? static_cast<long>(counters.PagefileUsage / 1024) : -1;
}

long wineserver_kib() {
    const long pid = wineserver_pid();
    if (pid < 0) return -1;
    const std::string status = read_unix_file("Z:\\proc\\" + std::to_string(pid) + "\\status");
    const size_t at = status.find("VmRSS:");
    if (at == std::string::npos) return -1;
    return atol(status.c_str() + at + 6);
}

DWORD process_id_of(const char* executable) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, executable) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

}  // namespace host_resources
