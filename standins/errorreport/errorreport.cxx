// Stand-in error-reporting client. Started as `"<path>" -x -s <mapping handle>`
// with the crash block's handles inherited; reads the block by its documented
// offsets, writes one "key=value" line per item to the file named by
// STANDIN_ERRORREPORT_LOG, stores STANDIN_ERRORREPORT_RESULT in the result
// flags and signals the done event, then the alive event. Nothing is sent anywhere.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kBlockSize = 40092;

DWORD word_at(const BYTE* block, DWORD offset) {
    DWORD value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

HANDLE handle_at(const BYTE* block, DWORD offset) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(word_at(block, offset))); }

// A UTF-16 field of at most `chars` characters, as UTF-8.
std::string text_at(const BYTE* block, DWORD offset, int chars) {
    const auto* wide = reinterpret_cast<const WCHAR*>(block + offset);
    int length = 0;
    while (length < chars && wide[length]) ++length;
    char out[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, out, sizeof out, nullptr, nullptr);
    return std::string(out, n);
}

std::string environment(const char* name) {
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
    return n && n < MAX_PATH ? std::string(value, n) : std::string();
}

long long file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main() {
    const char* command_line = GetCommandLineA();
    const char* switch_s = std::strstr(command_line, " -x -s ");
    std::string log_path = environment("STANDIN_ERRORREPORT_LOG");
    if (!switch_s || log_path.empty()) return 2;
    HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoul(switch_s + 7, nullptr, 10)));
    auto* block = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
    if (!block) return 3;

    std::string log = std::string("command_line=") + command_line + "\n";
    char line[256];
    std::snprintf(line, sizeof line, "size=%lu\nversion=0x%08lX\nprocess_id=%lu\nthread_id=%lu\nconstants=%lu,%lu,%lu\nlocale=%lu\n",
                  word_at(block, 0), word_at(block, 4), word_at(block, 8), word_at(block, 12), word_at(block, 44),
                  word_at(block, 56), word_at(block, 68), word_at(block, 64));
    log += line;
    // The duplicated process handle must name the faulting process.
    std::snprintf(line, sizeof line, "process_handle=%d\n", GetProcessId(handle_at(block, 40)) == word_at(block, 8));
    log += line;
    log += "registry_key=" + std::string(reinterpret_cast<const char*>(block + 1120), strnlen(reinterpret_cast<const char*>(block + 1120), 260)) + "\n";
    log += "host_path=" + text_at(block, 600, 260) + "\n";
    log += "product=" + text_at(block, 8620, 56) + "\n";
    log += "error_text=" + text_at(block, 9884, 260) + "\n";
    std::string attachments = text_at(block, 4524, 1024);
    log += "attachments=" + attachments + "\n";
    for (size_t start = 0; !attachments.empty() && start <= attachments.size();) {
        size_t end = attachments.find('|', start);
        if (end == std::string::npos) end = attachments.size();
        std::string path = attachments.substr(start, end - start);
        std::snprintf(line, sizeof line, " size=%lld\n", file_size(path));
        log += "attachment=" + path + line;
        start = end + 1;
    }

    HANDLE file = CreateFileA(log_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, log.data(), static_cast<DWORD>(log.size()), &written, nullptr);
        CloseHandle(file);
    }

    DWORD result = std::strtoul(environment("STANDIN_ERRORREPORT_RESULT").c_str(), nullptr, 0);
    std::memcpy(block + 39556, &result, 4);
    // Done first: the waiting process checks it each time the alive event wakes it.
    SetEvent(handle_at(block, 24));
    SetEvent(handle_at(block, 32));
    UnmapViewOfFile(block);
    return written == log.size() ? 0 : 4;
}
