#include "page_edge.hxx"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/threads/exception_guard.hxx"

namespace test_support {
namespace {

constexpr size_t kPage = 4096;

thread_local EdgeRun t_run;

// Faults end the body (the handler runs); anything else goes on as it would.
LONG __stdcall edge_filter(DWORD code, EXCEPTION_POINTERS* pointers) {
    if (code < 0xC0000000u) return 0;
    t_run.faulted = true;
    t_run.code = code;
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    t_run.address = code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2
                        ? static_cast<UINT_PTR>(record->ExceptionInformation[1])
                        : 0;
    return 1;
}

// The byte the processor watches on this thread, and where it was first touched.
thread_local const void* t_watched = nullptr;
thread_local bool t_touched = false;

LONG __stdcall watch_handler(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP || !t_watched ||
        !(pointers->ContextRecord->Dr6 & 1))
        return EXCEPTION_CONTINUE_SEARCH;
    t_touched = true;
    pointers->ContextRecord->Dr6 = 0;
    return EXCEPTION_CONTINUE_EXECUTION;  // a data breakpoint traps after the access: go on
}

// Data breakpoint 0 on one byte, for reads and writes (DR7: L0, RW0 = 11, LEN0 = 00); null disarms it.
bool arm_watch(const void* byte) {
    static const PVOID handler = AddVectoredExceptionHandler(1, watch_handler);
    if (!handler) return false;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
    context.Dr0 = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(byte));
    context.Dr7 = byte ? 1u | 3u << 16 : 0u;
    t_watched = byte;
    t_touched = false;
    return SetThreadContext(GetCurrentThread(), &context) != 0;
}

DWORD call_body(void* argument) {
    auto* call = static_cast<std::pair<void (*)(void*), void*>*>(argument);
    call->first(call->second);
    return 0;
}

}  // namespace

PageEdgeBuffer::PageEdgeBuffer(size_t size, Place place) : size_(size) {
    committed_ = size == 0 ? kPage : (size + kPage - 1) / kPage * kPage;
    base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, committed_ + 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    if (!base_ || !VirtualAlloc(base_ + kPage, committed_, MEM_COMMIT, PAGE_READWRITE))
        throw std::runtime_error("PageEdgeBuffer: no memory");
    BYTE* const first = base_ + kPage;
    data_ = reinterpret_cast<char*>(place == Place::kEnd ? first + committed_ - size : first);
    // The rest of the committed pages holds bytes a reader must not take for its input.
    std::memset(first, 0xA5, committed_);
}

PageEdgeBuffer::PageEdgeBuffer(std::string_view bytes, Place place) : PageEdgeBuffer(bytes.size(), place) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

PageEdgeBuffer::~PageEdgeBuffer() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

bool PageEdgeBuffer::guards(const void* address) const {
    const BYTE* a = static_cast<const BYTE*>(address);
    return (a >= base_ && a < base_ + kPage) || (a >= base_ + kPage + committed_ && a < base_ + 2 * kPage + committed_);
}

std::string EdgeRun::describe() const {
    if (!faulted) return "no fault";
    char text[96];
    if (code == EXCEPTION_SINGLE_STEP) {
        std::snprintf(text, sizeof text, "a read of the watched byte at address 0x%08lX", static_cast<unsigned long>(address));
        return text;
    }
    std::snprintf(text, sizeof text, "fault 0x%08lX at address 0x%08lX", static_cast<unsigned long>(code),
                  static_cast<unsigned long>(address));
    return text;
}

EdgeRun run_at_edge(void (*body)(void* context), void* context) {
    t_run = EdgeRun{};
    std::pair<void (*)(void*), void*> call{body, context};
    DWORD unused = 0;
    platform::call_filtered(edge_filter, call_body, &call, &unused);
    return t_run;
}

bool byte_watch_available() {
    static const bool available = [] {
        volatile char probe[2] = {1, 2};
        if (!arm_watch(const_cast<const char*>(&probe[1]))) return false;
        const char read = probe[1];
        const bool seen = t_touched;
        arm_watch(nullptr);
        return seen && read == 2;
    }();
    return available;
}

EdgeRun run_watching(const void* watched, void (*body)(void* context), void* context) {
    if (!arm_watch(watched)) throw std::runtime_error("run_watching: the byte cannot be watched");
    EdgeRun run = run_at_edge(body, context);
    const bool touched = t_touched;
    arm_watch(nullptr);
    if (touched && !run.faulted) {
        run.faulted = true;
        run.code = EXCEPTION_SINGLE_STEP;
        run.address = reinterpret_cast<UINT_PTR>(watched);
    }
    return run;
}

}  // namespace test_support
