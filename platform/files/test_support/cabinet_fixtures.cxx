#include "cabinet_fixtures.hxx"

#include <cstdio>

#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "test_support.hxx"

namespace cabinet_test {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string unix_path(const std::string& windows) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    static auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return {};
    wchar_t wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, windows.c_str(), -1, wide, MAX_PATH * 2);
    char* unix = to_unix(wide);
    std::string result = unix ? unix : "";
    if (unix) HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Wine's start /unix does not wait for the program, so the command leaves its
// exit code in a file, which is awaited.
int run_shell(const std::string& command) {
    const std::string marker = test_support::make_temp_dir("shell") + "exit";
    const std::string script = "(" + command + ") >/dev/null 2>&1; echo $? > " + quoted(unix_path(marker) + ".tmp") +
                               "; mv " + quoted(unix_path(marker) + ".tmp") + " " + quoted(unix_path(marker));
    std::string line = "start.exe /unix /bin/sh -c \"" + script + "\"";
    STARTUPINFOA startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 60000; waited += 20) {
        const std::string code = test_support::read_file(marker);
        if (!code.empty()) return std::atoi(code.c_str());
        Sleep(20);
    }
    return -1;
}

bool gcab(const std::string& cabinet, const std::string& folder, const std::vector<std::string>& names,
          bool compress) {
    std::string command = "cd " + quoted(unix_path(folder)) + " && gcab -c " + (compress ? "-z " : "") +
                          quoted(unix_path(cabinet));
    for (const std::string& name : names) command += " " + quoted(name);
    return run_shell(command) == 0;
}

bool cabextract(const std::string& cabinet, const std::string& folder) {
    return run_shell("cabextract -q -d " + quoted(unix_path(folder)) + " " + quoted(unix_path(cabinet))) == 0;
}

static void collect(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            collect(folder + name + "\\", relative + name + "\\", out);
        else
            out[relative + name] = test_support::read_file(folder + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::map<std::string, std::string> files_under(const std::string& folder) {
    std::map<std::string, std::string> out;
    collect(folder, "", out);
    return out;
}

void write_files(const std::string& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
            CreateDirectoryA((folder + name.substr(0, cut)).c_str(), nullptr);
        test_support::write_file(folder + name, bytes);
    }
}

std::string read_member(const std::string& path) {
    IStream* stream = nullptr;
    if (file_open(&stream, path.c_str(), FILETYPE_NONE, FILEMODE_READ) != 0) return "<none>";
    std::string bytes;
    char buffer[4096];
    DWORD done = 0;
    for (;;) {
        const DWORD result = file_read(stream, buffer, sizeof buffer, &done);
        bytes.append(buffer, done);
        if (result != 0 || done == 0) break;
    }
    file_close(stream);
    return bytes;
}

void CabinetTest::SetUp() {
    platform::cabinet_file_system_register();  // other tests of the folder put fakes in its place
    platform::cabinet_system_init();
    dir_ = test_support::make_temp_dir("cab");
}

void CabinetTest::TearDown() { platform::cabinet_system_shutdown(); }

}  // namespace cabinet_test
