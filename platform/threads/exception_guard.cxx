// A hand-made frame on the thread's exception-registration chain (FS:[0]):
// mingw i686 has no __try/__except. "Execute handler" unwinds the inner frames
// with RtlUnwind and jumps back into call_filtered.
#include "platform/threads/exception_guard.hxx"

#include <atomic>

namespace platform {
namespace {

std::atomic<ExceptionFilterProc> g_filter{nullptr};

// Starts with the two words of an EXCEPTION_REGISTRATION_RECORD.
struct FilterFrame {
    FilterFrame* next;
    void* handler;
    ExceptionFilterProc filter;
    void* resume[5];  // __builtin_setjmp buffer
};

FilterFrame* frame_top() {
    FilterFrame* top;
    asm volatile("movl %%fs:0, %0" : "=r"(top) : : "memory");
    return top;
}

void set_frame_top(FilterFrame* top) { asm volatile("movl %0, %%fs:0" : : "r"(top) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl filter_frame_handler(EXCEPTION_RECORD* record, void* established,
                                                               CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    auto* frame = static_cast<FilterFrame*>(established);
    EXCEPTION_POINTERS pointers{record, context};
    const LONG verdict = frame->filter(record->ExceptionCode, &pointers);
    if (verdict < 0) return ExceptionContinueExecution;
    if (verdict == 0) return ExceptionContinueSearch;
    RtlUnwind(established, nullptr, record, nullptr);  // leaves this frame on top
    __builtin_longjmp(frame->resume, 1);
}

std::atomic<DWORD> g_service_fault{0};

// Keeps the code of the fault the registered filter chose to handle.
LONG __stdcall service_filter(DWORD code, EXCEPTION_POINTERS* pointers) {
    const ExceptionFilterProc filter = g_filter.load();
    const LONG verdict = filter ? filter(code, pointers) : 0;
    if (verdict > 0) g_service_fault.store(code);
    return verdict;
}

}  // namespace

void set_exception_filter(ExceptionFilterProc filter) { g_filter.store(filter); }
ExceptionFilterProc exception_filter() { return g_filter.load(); }

bool call_filtered(ExceptionFilterProc filter, GuardedProc function, void* argument, DWORD* result) {
    volatile FilterFrame frame;
    frame.filter = filter;
    frame.handler = reinterpret_cast<void*>(&filter_frame_handler);
    frame.next = frame_top();
    if (__builtin_setjmp(const_cast<void**>(frame.resume))) {
        set_frame_top(frame.next);
        return false;
    }
    set_frame_top(const_cast<FilterFrame*>(&frame));
    *result = function(argument);
    set_frame_top(frame.next);
    return true;
}

DWORD call_service_guarded(GuardedProc function, void* argument) {
    if (!g_filter.load()) return function(argument);
    DWORD result = 0;
    if (call_filtered(service_filter, function, argument, &result)) return result;
    TerminateProcess(GetCurrentProcess(), g_service_fault.load());
    return 0;
}

}  // namespace platform
