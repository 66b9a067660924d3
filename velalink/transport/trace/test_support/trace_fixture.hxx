// A trace run against a VelaLink.ini in a temporary folder, with the console
// and the debugger output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"

namespace trace_test {

struct CapturedConsole {
    DWORD allocate_error = 0;  // what allocate answers
    DWORD write_error = 0;     // what every write answers
    bool output_opens = true;
    int allocations = 0;
    int blanks = 0;
    int closes = 0;
    int frees = 0;
    std::string text;  // everything written since the last blank
};
inline CapturedConsole g_console;
inline std::string g_debugger;

inline DWORD captured_allocate(bool) { return ++g_console.allocations, g_console.allocate_error; }
inline bool captured_open_output() { return g_console.output_opens; }
inline DWORD captured_write(const char* text, DWORD length) {
    if (g_console.write_error) return g_console.write_error;
    g_console.text.append(text, length);
    return 0;
}
inline void captured_blank() { ++g_console.blanks, g_console.text.clear(); }
inline void captured_close(bool free_console) { ++g_console.closes, g_console.frees += free_console; }
inline const velalink::TraceConsole kCapturedConsole{captured_allocate, captured_open_output, captured_write,
                                                     captured_blank, captured_close};
inline void WINAPI captured_debugger(LPCSTR text) { g_debugger += text; }

class TraceTest : public testing::Test {
protected:
    void SetUp() override {
        velalink::trace_close();
        folder = test_support::make_temp_dir("trace");
        ini = folder + "VelaLink.ini";
        velalink::trace_settings_path_set(ini.c_str());
        g_console = CapturedConsole{};
        g_debugger.clear();
        velalink::trace_console_set(&kCapturedConsole);
        velalink::trace_debugger_output_set(captured_debugger);
        test_support::clear_message_boxes();
    }
    void TearDown() override {
        velalink::trace_close();
        velalink::trace_settings_path_set(nullptr);
        velalink::trace_console_set(nullptr);
        velalink::trace_debugger_output_set(nullptr);
    }
    // VelaLink.ini holding the [VelaLink] section with these lines.
    void settings(const std::string& lines) const {
        ASSERT_TRUE(test_support::write_file(ini, "[VelaLink]\r\n" + lines));
    }
    std::string folder;
    std::string ini;
};

}  // namespace trace_test
