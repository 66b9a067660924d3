// The trace console on Windows, the debugger output and the error box.
#include <cstdio>

#include "platform/resources/message_box.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"

namespace velalink {
namespace {

constexpr DWORD kUnwantedInputModes = ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE;

HANDLE g_output = INVALID_HANDLE_VALUE;
const TraceConsole* g_console = nullptr;
TraceDebuggerOutput g_debugger = nullptr;

void restrict_input() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    bool opened = false;
    if (input == INVALID_HANDLE_VALUE || !input) {
        input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
        opened = input != INVALID_HANDLE_VALUE;
    }
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) SetConsoleMode(input, mode & ~kUnwantedInputModes);
    if (opened) CloseHandle(input);
}

DWORD windows_allocate(bool redirect_stdout) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    if (!AllocConsole()) return GetLastError();
    if (HWND window = GetConsoleWindow()) DeleteMenu(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
    restrict_input();
    SetConsoleTitleA("VelaLink Diagnostic Output");
    if (redirect_stdout) std::freopen("CONOUT$", "w", stdout);
    return 0;
}

bool windows_open_output() {
    g_output = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return g_output != INVALID_HANDLE_VALUE;
}

DWORD windows_write(const char* text, DWORD length) {
    DWORD written = 0;
    return WriteConsoleA(g_output, text, length, &written, nullptr) ? 0 : GetLastError();
}

void windows_blank() {
    DWORD written = 0;
    FillConsoleOutputCharacterA(g_output, ' ', 0x7FFFFFFF, COORD{0, 0}, &written);
    SetConsoleCursorPosition(g_output, COORD{0, 0});
}

void windows_close(bool free_console) {
    if (g_output != INVALID_HANDLE_VALUE) CloseHandle(g_output);
    g_output = INVALID_HANDLE_VALUE;
    if (free_console) FreeConsole();
}

const TraceConsole kWindowsConsole{windows_allocate, windows_open_output, windows_write, windows_blank,
                                   windows_close};

}  // namespace

const TraceConsole& trace_windows_console() { return kWindowsConsole; }
void trace_console_set(const TraceConsole* console) { g_console = console; }
const TraceConsole& trace_console() { return g_console ? *g_console : kWindowsConsole; }

void trace_debugger_output_set(TraceDebuggerOutput output) { g_debugger = output; }
TraceDebuggerOutput trace_debugger_output() { return g_debugger ? g_debugger : OutputDebugStringA; }

void trace_error_box(const char* operation, DWORD error) {
    char system_text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system_text, sizeof system_text, nullptr);
    char text[80];
    std::snprintf(text, sizeof text, "%s failed with error %d: %s", operation, static_cast<int>(error), system_text);
    platform::show_message_box(nullptr, text, "Error", MB_OK);
}

}  // namespace velalink
