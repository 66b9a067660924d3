#include "clients/wire/host_process.hxx"

#include <cstdio>
#include <cstdlib>

namespace vlwire {

namespace {

// What the host prints, with its main window's handle, right before its main loop runs.
constexpr char kMainWindowLine[] = "host: main window ";

struct LockGuard {
    explicit LockGuard(CRITICAL_SECTION& l) : lock(l) { EnterCriticalSection(&lock); }
    ~LockGuard() { LeaveCriticalSection(&lock); }
    CRITICAL_SECTION& lock;
};

// A new empty folder under the temporary folder, without a trailing backslash.
std::string fresh_folder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    for (unsigned n = 0;; ++n) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%svelalink-host-%lu-%lu-%u", temp, GetCurrentProcessId(), GetTickCount(), n);
        if (CreateDirectoryA(path, nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
}

// The machine's error-reporting client, which the host's crash report starts.
constexpr char kReportClientKey[] = "Software\\Microsoft\\PCHealth\\ErrorReporting\\DW\\Installed";

// Registers the stand-in client beside the host unless the prefix has a client already.
void register_report_client(const std::string& host_path) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kReportClientKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    if (RegQueryValueExA(key, "DW0200", nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        const size_t slash = host_path.find_last_of("\\/");
        const std::string client = (slash == std::string::npos ? std::string() : host_path.substr(0, slash + 1)) +
                                   "errorreport.exe";
        if (GetFileAttributesA(client.c_str()) != INVALID_FILE_ATTRIBUTES)
            RegSetValueExA(key, "DW0200", 0, REG_SZ, reinterpret_cast<const BYTE*>(client.c_str()),
                           static_cast<DWORD>(client.size() + 1));
    }
    RegCloseKey(key);
}

}  // namespace

HostProcess::HostProcess() {
    InitializeCriticalSection(&lock_);
    line_event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

HostProcess::~HostProcess() {
    if (running()) stop();
    if (reader_) {
        // The reader uses this object to its end: it must end first. A program the host
        // started (its crash report runs the system's diagnostic tool) may still hold the
        // output pipe after the host ended.
        if (WaitForSingleObject(reader_, 5000) != WAIT_OBJECT_0) {
            CancelSynchronousIo(reader_);
            if (WaitForSingleObject(reader_, 5000) != WAIT_OBJECT_0) TerminateThread(reader_, 1);
        }
        CloseHandle(reader_);
    }
    if (output_) CloseHandle(output_);
    if (process_) CloseHandle(process_);
    CloseHandle(line_event_);
    DeleteCriticalSection(&lock_);
}

bool HostProcess::start(const std::string& host_path, const std::string& arguments, FILE* echo,
                        const std::string& prefix) {
    echo_ = echo, prefix_ = prefix;
    const std::string settings = fresh_folder();
    if (settings.empty()) return error_ = "no settings folder", false;
    for (const auto& [name, contents] : settings_files_) {
        FILE* f = std::fopen((settings + "\\" + name).c_str(), "wb");
        if (!f) return error_ = "cannot write " + name + " into the settings folder", false;
        const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
        if (std::fclose(f) != 0 || !written) return error_ = "cannot write " + name + " into the settings folder", false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&output_, &write_end, &inherit, 0)) return error_ = "CreatePipe failed", false;
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);

    // Message boxes would wait for an answer nobody gives: the library appends them to this file instead.
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (settings + "\\messages.log").c_str());
    // A crash of the host is reported, and the report kept where the caller can find it.
    register_report_client(host_path);
    crash_report_ = settings + "\\crash-report.txt";
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", crash_report_.c_str());
    std::string command = "\"" + host_path + "\" -CFGDIR:\"" + settings + "\" -SERVE " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    const BOOL created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    if (!created) {
        char text[64];
        std::snprintf(text, sizeof text, "CreateProcess failed (error %lu)", GetLastError());
        return error_ = text, false;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    process_id_ = pi.dwProcessId;
    reader_ = CreateThread(nullptr, 0, read_output, this, 0, nullptr);
    return true;
}

DWORD WINAPI HostProcess::read_output(void* self) {
    auto* host = static_cast<HostProcess*>(self);
    std::string pending;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(host->output_, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        pending.append(chunk, got);
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            host->add_line(line);
        }
    }
    if (!pending.empty()) host->add_line(pending);
    {
        LockGuard guard(host->lock_);
        host->output_ended_ = true;
    }
    SetEvent(host->line_event_);
    return 0;
}

void HostProcess::add_line(const std::string& line) {
    {
        LockGuard guard(lock_);
        lines_.push_back(line);
        if (echo_) std::fprintf(echo_, "%s%s\n", prefix_.c_str(), line.c_str()), std::fflush(echo_);
    }
    SetEvent(line_event_);
}

bool HostProcess::wait_for_line(const std::string& text, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (size_t seen = 0;;) {
        {
            LockGuard guard(lock_);
            for (; seen < lines_.size(); ++seen)
                if (lines_[seen].find(text) != std::string::npos) return true;
            if (output_ended_) return false;
        }
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeout_ms) return false;
        WaitForSingleObject(line_event_, timeout_ms - spent);
    }
}

// The host says it serves clients, then names its main window right before its main loop runs: until that line
// is read there is no window to close or post to.
bool HostProcess::wait_ready(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    if (!wait_for_line("host: serving VelaLink clients", timeout_ms)) return false;
    const DWORD spent = GetTickCount() - start;
    return wait_for_line(kMainWindowLine, spent < timeout_ms ? timeout_ms - spent : 0);
}

std::string HostProcess::value_after(const std::string& marker) const {
    LockGuard guard(lock_);
    for (const std::string& line : lines_)
        if (const size_t at = line.find(marker); at != std::string::npos) return line.substr(at + marker.size());
    return {};
}

unsigned HostProcess::port_v4() const {
    return static_cast<unsigned>(std::strtoul(value_after("VelaLink_Port_IPv4 = ").c_str(), nullptr, 10));
}

unsigned HostProcess::port_v6() const {
    return static_cast<unsigned>(std::strtoul(value_after("VelaLink_Port_IPv6 = ").c_str(), nullptr, 10));
}

std::vector<std::string> HostProcess::pipes() const {
    const std::string marker = "VelaLink server pipe ";
    std::vector<std::string> found;
    LockGuard guard(lock_);
    for (const std::string& line : lines_)
        if (const size_t at = line.find(marker); at != std::string::npos) {
            // The host prints the names in UTF-8; the pipe functions take them in Windows-1252.
            const std::string utf8 = line.substr(at + marker.size());
            wchar_t wide[512];
            const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide, 512);
            char name[512];
            const int m = WideCharToMultiByte(1252, 0, wide, n, name, sizeof name, nullptr, nullptr);
            found.emplace_back(name, m > 0 ? m : 0);
        }
    return found;
}

std::vector<std::string> HostProcess::lines() const {
    LockGuard guard(lock_);
    return lines_;
}

DWORD HostProcess::exit_code() const {
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_, &code);
    return code;
}

bool HostProcess::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

HWND HostProcess::main_window() const {
    // The host prints its main window's handle.
    const std::string text = value_after(kMainWindowLine);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(text.c_str(), nullptr, 16)));
}

HWND HostProcess::wait_for_main_window(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        // A host that ended has no window (its handle may name another process's by now); its output may
        // outlive it (a program it started holds the pipe).
        if (!running()) return nullptr;
        if (const HWND window = main_window()) return window;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeout_ms) return nullptr;
        const HANDLE either[] = {process_, line_event_};
        if (WaitForMultipleObjects(2, either, FALSE, timeout_ms - spent) == WAIT_OBJECT_0) return nullptr;
    }
}

DWORD HostProcess::stop(DWORD timeout_ms) {
    if (!process_) return STILL_ACTIVE;
    // A host still starting (or one whose line this reader has not taken yet, on a busy machine) has no window
    // to close yet: the close waits for it, or for the host's end. Posted before its main loop runs, the close
    // waits in the window's queue.
    const DWORD start = GetTickCount();
    if (const HWND window = wait_for_main_window(timeout_ms)) PostMessageA(window, WM_CLOSE, 0, 0);
    const DWORD spent = GetTickCount() - start;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process_, spent < timeout_ms ? timeout_ms - spent : 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 3);
        WaitForSingleObject(process_, 5000);
        return STILL_ACTIVE;
    }
    GetExitCodeProcess(process_, &code);
    if (reader_) WaitForSingleObject(reader_, 5000);
    return code;
}

}  // namespace vlwire
