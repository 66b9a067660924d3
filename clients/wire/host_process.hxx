// A local VelaLink server for clients to talk to: starts the project's host
// program (host.exe -SERVE) as a child process with a fresh settings folder,
// reads its output, tells where it can be reached (the pipes and TCP ports it
// printed), and stops it through its main window's close, which is the
// application's exit path: the clients still connected get their quit message.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

namespace vlwire {

class HostProcess {
public:
    HostProcess();
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // A file the host finds in its settings folder (the configuration folder it is
    // given), written there by the next start: "VelaLink.xml" chooses the endpoints.
    void add_settings_file(const std::string& name, const std::string& contents) {
        settings_files_.emplace_back(name, contents);
    }
    // Starts host_path -SERVE with extra arguments; each output line is also
    // written to echo (when not null) after the prefix. False and a reason in error on failure.
    bool start(const std::string& host_path, const std::string& arguments = "", FILE* echo = nullptr,
               const std::string& prefix = "");
    // Waits until the host says it is serving clients and has named its main window (its main loop runs next);
    // false when it ended or the time ran out.
    bool wait_ready(DWORD timeout_ms);
    // Waits until a line containing text was printed.
    bool wait_for_line(const std::string& text, DWORD timeout_ms);
    // What the host printed: the automatic TCP ports (0 when none) and the pipes that are up (names as the
    // pipe functions take them).
    unsigned port_v4() const;
    unsigned port_v6() const;
    std::vector<std::string> pipes() const;
    std::vector<std::string> lines() const;
    std::string error() const { return error_; }
    DWORD process_id() const { return process_id_; }
    // The main window the host printed (null before it did); programs of the host's prefix may post to it.
    HWND main_window() const;
    // Where the crash report of this host is recorded: the project's stand-in
    // error-reporting client (errorreport.exe beside the host), registered as the
    // machine's client when the prefix has none, writes what it was given there.
    // Empty before the start; the file exists only once the host has crashed.
    std::string crash_report_path() const { return crash_report_; }

    // Closes the main window (once the host has named it: a host still starting is closed when its main loop
    // runs) and waits for the host to end; its exit code, or STILL_ACTIVE when it did not end in time (it is
    // then terminated). The default wait is longer than the host's own bound on its shut-down (60 s from the
    // close, past which it ends itself with status 3 and a line saying so).
    DWORD stop(DWORD timeout_ms = 90000);
    bool running() const;
    // The host's exit code once it has ended (STILL_ACTIVE while it runs).
    DWORD exit_code() const;

private:
    static DWORD WINAPI read_output(void* self);
    void add_line(const std::string& line);
    // The main window once the host has named it; null when the host ended first or the time ran out.
    HWND wait_for_main_window(DWORD timeout_ms);
    std::string value_after(const std::string& marker) const;

    mutable CRITICAL_SECTION lock_;
    HANDLE line_event_ = nullptr;  // set at every line and when the output ends
    HANDLE process_ = nullptr, reader_ = nullptr, output_ = nullptr;
    DWORD process_id_ = 0;
    bool output_ended_ = false;
    std::vector<std::string> lines_;
    std::string error_;
    FILE* echo_ = nullptr;
    std::string prefix_;
    std::vector<std::pair<std::string, std::string>> settings_files_;
    std::string crash_report_;
};

}  // namespace vlwire
