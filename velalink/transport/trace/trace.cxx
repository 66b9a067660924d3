// The trace's state, start and close, line building and writing.
//
// One lock serialises them all: the line is built on the caller's stack, but the
// conversion buffer and the handles are shared, and a line must reach the
// outputs whole. It is a critical section, so the banner that trace_start
// prints from inside trace_print takes it again.
#include "velalink/transport/trace/trace.hxx"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/containers/growable_array.hxx"
#include "platform/threads/critical_section.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"

namespace velalink {

std::atomic<TraceLevel> trace_level{TRACE_LEVEL_OFF};

namespace {

constexpr int kLineSize = 2048;

platform::CriticalSection g_lock;
bool g_started = false;
bool g_output_active = false;
HANDLE g_file = INVALID_HANDLE_VALUE;
bool g_console_open = false;
bool g_console_used = false;       // the console was asked for at this start
bool g_console_allocated = false;  // and allocated by us, so ours to free
bool g_debugger_output = false;
LARGE_INTEGER g_time_base{};
LARGE_INTEGER g_frequency{};
bool g_time_base_valid = false;
platform::GrowableArray<char> g_conversion;

// Appends one bounded piece; a piece that does not fit is cut and the line stays full.
void append(char* line, int& used, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
void append_v(char* line, int& used, const char* format, va_list arguments) {
    const int room = kLineSize - used;
    if (room <= 1) return;
    const int n = std::vsnprintf(line + used, room, format, arguments);
    if (n > 0) used += n < room ? n : room - 1;
}
void append(char* line, int& used, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    append_v(line, used, format, arguments);
    va_end(arguments);
}

double seconds_since_start() {
    if (!g_time_base_valid) return 0.0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - g_time_base.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// Every "\n" not already after "\r" becomes "\r\n"; returns the converted length.
// The buffer gets room for the worst case and its terminator, so nothing is cut.
int convert_line_ends(const char* text, int length) {
    g_conversion.SetSize(2 * length + 1);
    char* out = &g_conversion[0];
    int used = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out[used++] = '\r';
        out[used++] = text[i];
    }
    out[used] = '\0';
    return used;
}

void open_console(bool redirect_stdout) {
    const TraceConsole& console = trace_console();
    g_console_used = true;
    const DWORD error = console.allocate(redirect_stdout);
    g_console_allocated = error == 0;
    if (error) trace_error_box("VelaLink::AllocConsole", error);
    g_console_open = console.open_output();
    g_output_active = true;
}

// Created anew (an existing file is emptied); others may read it meanwhile.
void create_file(const char* name) {
    g_file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void trace_write(const char* text, int length) {
    platform::CriticalSectionLock guard(g_lock);
    if (!g_output_active || length <= 0) return;
    if (g_file != INVALID_HANDLE_VALUE || g_console_open) {
        const int converted = convert_line_ends(text, length);
        const char* out = &g_conversion[0];
        DWORD written = 0;
        if (g_file != INVALID_HANDLE_VALUE) WriteFile(g_file, out, static_cast<DWORD>(converted), &written, nullptr);
        if (g_console_open) {
            if (const DWORD error = trace_console().write(out, static_cast<DWORD>(converted)))
                trace_error_box("VelaLink::WriteConsole", error);
        }
    }
    if (g_debugger_output) trace_debugger_output()(std::string(text, static_cast<size_t>(length)).c_str());
}

void trace_print(int connection_index, DWORD flags, const char* format, ...) {
    platform::CriticalSectionLock guard(g_lock);
    if (!g_started) trace_start();
    char line[kLineSize] = {};
    int used = 0;
    if (!(flags & TRACE_NO_NEWLINE)) append(line, used, "\n");
    if (flags & TRACE_SENT) append(line, used, "< ");
    if (flags & TRACE_RECEIVED) append(line, used, "> ");
    if (!(flags & TRACE_NO_TIME)) append(line, used, "%5.5f ", seconds_since_start());
    if (!(flags & TRACE_NO_INDEX)) append(line, used, "[%d] ", connection_index);
    va_list arguments;
    va_start(arguments, format);
    append_v(line, used, format, arguments);
    va_end(arguments);
    trace_write(line, used);
}

void trace_start() {
    platform::CriticalSectionLock guard(g_lock);
    if (g_started) trace_close();
    g_started = true;
    g_output_active = false;
    g_conversion.Reserve(2048, false);
    const std::string path = trace_settings_path();
    const TraceSettings settings = path.empty() ? TraceSettings{} : trace_settings_read(path.c_str());
    trace_level = settings.level;
    if (settings.console) open_console(settings.redirect_stdout);
    if (settings.file_on) create_file(settings.file_name);
    g_debugger_output = settings.debugger_output;
    if (g_file != INVALID_HANDLE_VALUE || g_console_open || g_debugger_output) {
        g_output_active = true;
        if (g_console_open) trace_console().blank();
        trace_print(0, TRACE_NO_INDEX, "VelaLink version 3.0.0.0\n");
    }
    if (QueryPerformanceFrequency(&g_frequency) && g_frequency.QuadPart != 0) {
        QueryPerformanceCounter(&g_time_base);
        g_time_base_valid = true;
    }
}

void trace_close() {
    platform::CriticalSectionLock guard(g_lock);
    if (g_output_active) {
        if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
        g_file = INVALID_HANDLE_VALUE;
        // A console the process had before the trace started stays attached.
        if (g_console_used) trace_console().close(g_console_allocated);
    }
    g_console_open = g_console_used = g_console_allocated = false;
    g_debugger_output = false;
    g_output_active = false;
    g_started = false;
}

}  // namespace velalink
