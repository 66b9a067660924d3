#include "test_support.hxx"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/resources/message_box.hxx"

namespace test_support {
namespace {
std::mutex g_lock;
std::vector<RecordedBox> g_boxes;
std::atomic<int> g_answer{0};

// Turns a Unix path into the Wine drive path that maps to it.
std::string unix_to_windows(const std::string& unix_path) {
    std::string p = "Z:" + unix_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.back() != '\\') p += '\\';
    return p;
}
}  // namespace

int record_box(const platform::MessageBoxRequest& request) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_boxes.push_back({request.text, request.caption ? request.caption : "", request.type});
    int answer = g_answer.load();
    return answer ? answer : platform::default_message_box_answer(request.type);
}

std::vector<RecordedBox> message_boxes() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_boxes;
}

void clear_message_boxes() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_boxes.clear();
}

void set_message_box_answer(int answer) { g_answer.store(answer); }

std::string bin_dir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

std::string make_temp_dir(const char* tag) {
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%sappframe_%s_%lu_%d\\", base, tag, GetCurrentProcessId(), counter++);
    CreateDirectoryA(name, nullptr);
    return name;
}

std::string testdata_dir() { return unix_to_windows(APPFRAME_TESTDATA); }
std::string testdata_missing(const char* what, const char* folder, const char* origin) {
    return std::string(what) + " is missing: create the folder " + APPFRAME_TESTDATA + "/" + folder + " with " +
           origin + " (the test data lives in ../shared/testdata beside the checkout, or in the folder given to "
           "cmake with -DAPPFRAME_TESTDATA_DIR=<folder>)";
}
std::string source_dir() { return unix_to_windows(APPFRAME_SOURCE_DIR); }

bool write_file(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

std::string read_file(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool is_child() { return std::strstr(GetCommandLineA(), " --child") != nullptr; }

void set_child_output_path(const std::string& path) {
    SetEnvironmentVariableA("APPFRAME_TEST_CHILD_OUT", path.c_str());
}

std::string child_output_path() {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("APPFRAME_TEST_CHILD_OUT", path, MAX_PATH);
    return n && n < MAX_PATH ? std::string(path, n) : std::string();
}

DWORD run_self(const std::string& args, DWORD timeout_ms) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmd = std::string("\"") + exe + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace test_support
