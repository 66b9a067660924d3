// Fixture of the crash-handling tests: every registration point, the
// report-errors flag and the client's registry value go back to absent after
// each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/crash/crash.hxx"
#include "platform/crash/crash_hooks.hxx"
#include "test_support.hxx"

class CrashTest : public testing::Test {
protected:
    void TearDown() override;

    // Points the machine's error-reporting client entry at the given program.
    static void register_client(const std::string& path);
    static void unregister_client();
    // The stand-in client built with the tests.
    static std::string standin_client() { return test_support::bin_dir() + "errorreport.exe"; }
    // Runs the current test again in a child process (which takes the
    // is_child() branch) and returns the child's exit code.
    static DWORD run_in_child();
    // In a child: a fault that no frame handles ends the process with its code
    // at once (instead of starting the system's debugger).
    static void end_process_on_unhandled_fault();
};

// Guarded functions that fault.
int access_violation();
int breakpoint();
