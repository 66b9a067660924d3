// The block shared with the error-reporting client through a file mapping.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

struct CrashReportBlock {
    DWORD size;  // 40092
    DWORD version;  // 0x00020000
    DWORD process_id;
    DWORD thread_id;
    void* fault_address;
    EXCEPTION_POINTERS* exception_pointers;  // in the faulting process
    HANDLE done_event;
    DWORD unused_28;
    HANDLE alive_event;
    HANDLE mutex;
    HANDLE process;  // duplicate, all access, inheritable
    DWORD constant_44;  // 2
    DWORD unused_48[2];
    DWORD constant_56;  // 9
    DWORD unused_60;
    DWORD locale;
    DWORD constant_68;  // 3
    BYTE unused_72[528];
    WCHAR host_path[260];
    char registry_key[260];
    BYTE unused_1380[3144];
    WCHAR attachments[1024];  // full paths separated by '|'
    BYTE unused_6572[2048];
    WCHAR product_text[56];
    BYTE unused_8732[1152];
    WCHAR error_text[260];
    BYTE unused_10404[29152];
    DWORD result_flags;  // written by the client
    BYTE unused_39560[532];
};
static_assert(sizeof(CrashReportBlock) == 40092);
static_assert(offsetof(CrashReportBlock, done_event) == 24);
static_assert(offsetof(CrashReportBlock, alive_event) == 32);
static_assert(offsetof(CrashReportBlock, process) == 40);
static_assert(offsetof(CrashReportBlock, constant_44) == 44);
static_assert(offsetof(CrashReportBlock, constant_56) == 56);
static_assert(offsetof(CrashReportBlock, locale) == 64);
static_assert(offsetof(CrashReportBlock, constant_68) == 68);
static_assert(offsetof(CrashReportBlock, host_path) == 600);
static_assert(offsetof(CrashReportBlock, registry_key) == 1120);
static_assert(offsetof(CrashReportBlock, attachments) == 4524);
static_assert(offsetof(CrashReportBlock, product_text) == 8620);
static_assert(offsetof(CrashReportBlock, error_text) == 9884);
static_assert(offsetof(CrashReportBlock, result_flags) == 39556);

// Bit of the result flags: the client asks that the fault go on to the next handler.
constexpr DWORD kCrashResultPassOn = 0x10;

}  // namespace platform
