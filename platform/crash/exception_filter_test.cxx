// The exception filter: floating-point faults, faults that reach the main
// window and the report, and the faults that end the process.
#include <gtest/gtest.h>

#include "appframe/crash.h"
#include "platform/threads/exception_guard.hxx"
#include "test_support/crash_fixture.hxx"

namespace {

// Runs an x87 operation with the given exceptions unmasked and returns the
// control word it ends with (the filter masks all six when it repairs a fault).
template <void (*Operation)()>
int with_unmasked(WORD unmask) {
    WORD saved, cw;
    asm volatile("fnstcw %0" : "=m"(saved));
    cw = saved & ~unmask;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    Operation();
    WORD after;
    asm volatile("fnstcw %0" : "=m"(after));
    asm volatile("fnclex\n\tfldcw %0" : : "m"(saved));
    return after;
}

volatile double g_one = 1.0, g_zero = 0.0, g_minus_one = -1.0, g_huge = 1e308, g_third;

void x87_divide() {
    double r;
    asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0\n\tfwait" : "=m"(r) : "m"(g_one), "m"(g_zero));
}
void x87_invalid() {
    double r;
    asm volatile("fldl %1\n\tfsqrt\n\tfstpl %0\n\tfwait" : "=m"(r) : "m"(g_minus_one));
}
void x87_overflow() {
    double r;
    asm volatile("fldl %1\n\tfmull %1\n\tfstpl %0\n\tfwait" : "=m"(r) : "m"(g_huge));
}
void x87_inexact() {
    double r;
    asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0\n\tfwait" : "=m"(r) : "m"(g_one), "m"(g_third));
}

// A window on its own thread that counts the fatal-exception messages it gets.
struct FatalMessages {
    static inline int count = 0;
    static inline WPARAM wparam = 0;
    static inline LPARAM lparam = 0;
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == platform::WM_SIM_FATAL_EXCEPTION) {
            ++count;
            wparam = w;
            lparam = l;
            return 0;
        }
        return DefWindowProcA(window, message, w, l);
    }
    static HWND create() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "CrashTestMainWindow";
        RegisterClassA(&wc);
        return CreateWindowA("CrashTestMainWindow", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
};

DWORD WINAPI guarded_fault_thread(void*) { return platform::call_guarded(access_violation); }

HWND g_main_window = nullptr;
HWND main_window() { return g_main_window; }

}  // namespace

TEST_F(CrashTest, EveryFloatingPointCodeMasksAllSixExceptionsInBothSavedAreas) {
    for (DWORD code = 0xC000008D; code <= 0xC0000093; ++code) {
        CONTEXT context{};
        context.FloatSave.ControlWord = 0xFFFF0340;  // precision and rounding bits stay
        *reinterpret_cast<WORD*>(context.ExtendedRegisters) = 0x0340;
        EXCEPTION_RECORD record{};
        record.ExceptionCode = code;
        EXCEPTION_POINTERS pointers{&record, &context};
        EXPECT_EQ(-1, platform::application_exception_filter(code, &pointers)) << std::hex << code;
        EXPECT_EQ(0xFFFF037Fu, context.FloatSave.ControlWord);
        EXPECT_EQ(0x037F, *reinterpret_cast<WORD*>(context.ExtendedRegisters));
    }
}

TEST_F(CrashTest, FloatingPointFaultsGoOnMaskedWithoutMessageOrReport) {
    g_third = 3.0;
    g_main_window = FatalMessages::create();
    platform::set_main_window_query(main_window);
    platform::set_report_errors(1);
    FatalMessages::count = 0;
    struct Case {
        const char* name;
        int (*run)(WORD);
        WORD unmask;
    };
    static const Case* current;
    const Case cases[] = {
        {"divide by zero", with_unmasked<x87_divide>, 0x04},
        {"invalid operation", with_unmasked<x87_invalid>, 0x01},
        {"overflow", with_unmasked<x87_overflow>, 0x08},
        {"inexact result", with_unmasked<x87_inexact>, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        int cw = platform::call_guarded([] { return current->run(current->unmask); });
        EXPECT_EQ(0x3F, cw & 0x3F);  // resumed, with every exception masked
    }
    EXPECT_EQ(0, FatalMessages::count);
    DestroyWindow(g_main_window);
}

TEST_F(CrashTest, OtherFaultsTellTheMainWindowOnItsThreadThenTheHandlerRuns) {
    g_main_window = FatalMessages::create();
    platform::set_main_window_query(main_window);
    platform::set_report_errors(1);  // no client registered: no report, the handler runs
    FatalMessages::count = 0;
    EXPECT_EQ(0, platform::call_guarded(access_violation));
    EXPECT_EQ(1, FatalMessages::count);
    EXPECT_EQ(1u, FatalMessages::wparam);
    EXPECT_EQ(0, FatalMessages::lparam);

    // A fault on another thread does not reach the window.
    HANDLE thread = CreateThread(nullptr, 0, guarded_fault_thread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, 10000);
    DWORD result = 99;
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    EXPECT_EQ(0u, result);
    EXPECT_EQ(1, FatalMessages::count);
    DestroyWindow(g_main_window);
}

TEST_F(CrashTest, BreakpointWithReportingOnEndsTheCallWithoutStartingTheClient) {
    std::string log = test_support::make_temp_dir("bp") + "client.log";
    register_client(standin_client());
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", log.c_str());
    platform::set_report_errors(1);
    EXPECT_EQ(0, platform::call_guarded(breakpoint));
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", nullptr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.c_str()));
}

TEST_F(CrashTest, GuardedCallReturnsTheFunctionResultAndRestoresTheHandlerList) {
    EXPECT_EQ(42, platform::call_guarded([] { return 42; }));
    // A fault after a handled one still finds a frame of its own.
    platform::set_report_errors(1);
    EXPECT_EQ(0, platform::call_guarded(access_violation));
    EXPECT_EQ(0, platform::call_guarded([] { return platform::call_guarded(access_violation) + 3; }) - 3);
    EXPECT_EQ(9, platform::call_guarded([] { return 9; }));
}

TEST_F(CrashTest, UnreportedFaultsEndTheProcessWithTheirCode) {
    const char* which = std::getenv("CRASH_TEST_FAULT");
    if (test_support::is_child()) {
        end_process_on_unhandled_fault();
        platform::call_guarded(std::string(which) == "av" ? access_violation : breakpoint);
        return;
    }
    SetEnvironmentVariableA("CRASH_TEST_FAULT", "av");
    EXPECT_EQ(0xC0000005u, run_in_child());
    SetEnvironmentVariableA("CRASH_TEST_FAULT", "bp");
    EXPECT_EQ(0x80000003u, run_in_child());
    SetEnvironmentVariableA("CRASH_TEST_FAULT", nullptr);
}

TEST_F(CrashTest, ExportAndBackgroundThreadGetTheFilter) {
    EXPECT_EQ(&platform::application_exception_filter, application_exception_function_get());
    EXPECT_EQ(&platform::application_exception_filter, platform::exception_filter());
}
