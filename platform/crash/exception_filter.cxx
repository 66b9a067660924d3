// The library's structured-exception filter.
#include <float.h>

#include <atomic>

#include "appframe/crash.h"
#include "platform/crash/crash.hxx"
#include "platform/crash/crash_hooks.hxx"
#include "platform/crash/crash_report.hxx"
#include "platform/crash/division_recovery.hxx"
#include "platform/threads/exception_guard.hxx"

namespace platform {
namespace {

std::atomic<DWORD> g_report_errors{0};

// The background thread's jobs run under the filter from the moment the library is loaded.
const bool g_filter_registered = (set_exception_filter(application_exception_filter), true);

DWORD call_plain(void* function) { return reinterpret_cast<GuardedFunction>(function)(); }

// Masks all six exceptions in the saved x87 state. The system may restore it
// from either area (the FXSAVE image first, on some systems), so both get it.
void mask_float_exceptions(CONTEXT* context) {
    // The fault may still be pending in the processor (it is under Wine): clear it
    // without waiting first, or the next waiting x87 instruction raises it again.
    asm volatile("fnclex");
    _clearfp();
    context->FloatSave.ControlWord |= 0x3F;
    *reinterpret_cast<WORD*>(context->ExtendedRegisters) |= 0x3F;  // FXSAVE: control word first
}

}  // namespace

void set_report_errors(DWORD flag) { g_report_errors.store(flag); }
DWORD report_errors() { return g_report_errors.load(); }

LONG __stdcall application_exception_filter(DWORD code, EXCEPTION_POINTERS* pointers) {
    if (code >= 0xC000008D && code <= 0xC0000093) {
        mask_float_exceptions(pointers->ContextRecord);
        return -1;
    }
    if (code == 0xC0000094 || code == 0xC0000095) return recover_division(pointers->ContextRecord);
    HWND main_window = crash_main_window();
    if (main_window && GetWindowThreadProcessId(main_window, nullptr) == GetCurrentThreadId())
        SendMessageA(main_window, WM_SIM_FATAL_EXCEPTION, 1, 0);
    return report_errors() ? crash_report(code, pointers) : 0;
}

int call_guarded(GuardedFunction function) {
    DWORD result = 0;
    return call_filtered(application_exception_filter, call_plain, reinterpret_cast<void*>(function), &result)
               ? static_cast<int>(result)
               : 0;
}

}  // namespace platform

APPFRAME_API APPLICATION_EXCEPTION_FILTER APPFRAME_CALL application_exception_function_get(void) {
    return platform::application_exception_filter;
}
