// Guarded calls. The compiler has no structured-exception syntax on this
// target, so the frame is registered by hand on the thread's handler list
// (FS:[0]); "execute the handler" unwinds the frames above it and jumps back.
#include <windows.h>

#include "platform/crash/crash.hxx"

namespace platform {
namespace {

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // unwinding, exit unwind

struct GuardFrame {
    GuardFrame* previous;  // the two words the system walks
    void* handler;
    void* resume[5];  // __builtin_setjmp buffer
};

GuardFrame* handler_list() {
    GuardFrame* frame;
    asm volatile("movl %%fs:0, %0" : "=r"(frame));
    return frame;
}

void set_handler_list(GuardFrame* frame) { asm volatile("movl %0, %%fs:0" : : "r"(frame) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl guard_handler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                        void*) {
    if (record->ExceptionFlags & kUnwindFlags) return ExceptionContinueSearch;
    EXCEPTION_POINTERS pointers{record, context};
    LONG choice = application_exception_filter(record->ExceptionCode, &pointers);
    if (choice < 0) return ExceptionContinueExecution;
    if (choice == 0) return ExceptionContinueSearch;
    auto* frame = static_cast<GuardFrame*>(establisher);
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(frame->resume, 1);
}

int call_plain(void* function) { return reinterpret_cast<GuardedFunction>(function)(); }

}  // namespace

int call_guarded(GuardedContextFunction function, void* context) {
    GuardFrame frame;
    frame.previous = handler_list();
    frame.handler = reinterpret_cast<void*>(guard_handler);
    if (__builtin_setjmp(frame.resume)) {
        // The unwind left this frame on top of the list; take it off.
        set_handler_list(static_cast<GuardFrame* volatile&>(frame.previous));
        return 0;
    }
    set_handler_list(&frame);
    int result;
    try {
        result = function(context);
    } catch (...) {
        set_handler_list(frame.previous);
        throw;
    }
    set_handler_list(frame.previous);
    return result;
}

int call_guarded(GuardedFunction function) {
    return call_guarded(call_plain, reinterpret_cast<void*>(function));
}

}  // namespace platform
