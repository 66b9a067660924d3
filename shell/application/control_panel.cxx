// Opens a control-panel applet through the system's rundll32, optionally
// waiting for it while paint messages go on being dispatched.
#include <cstdio>

#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"

namespace {

void wait_dispatching_paint(HANDLE process) {
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_PAINT);
        if (woke != WAIT_OBJECT_0 + 1) return;  // ended, abandoned, timed out or failed
        MSG message;
        while (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&message);
    }
}

}  // namespace

APPFRAME_API DWORD_PTR APPFRAME_CALL application_launch_control_panel_applet(HWND owner, const char* applet, int show,
                                                                             BOOL wait, HANDLE* process) {
    char system[MAX_PATH];
    if (!GetSystemDirectoryA(system, sizeof system)) return 0;
    char program[MAX_PATH];
    char parameters[780];
    std::snprintf(program, sizeof program, "%s\\rundll32.exe", system);
    std::snprintf(parameters, sizeof parameters, "%s\\shell32.dll,Control_RunDLL %s\\%s", system, system,
                  applet ? applet : "");
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOZONECHECKS | ((wait || process) ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = owner;
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = system;
    info.nShow = show;
    const shell::MainWindowSeam& window = shell::application_seams().main_window;
    BOOL done;
    if (shell::main_window_object_exists() && window.shell_execute_ex) {
        done = window.shell_execute_ex(&info);
    } else {
        done = ShellExecuteExA(&info);
    }
    if (!done) return 0;
    if (wait && info.hProcess) {
        wait_dispatching_paint(info.hProcess);
        CloseHandle(info.hProcess);
    } else if (process) {
        *process = info.hProcess;
    }
    return static_cast<DWORD_PTR>(done);
}
