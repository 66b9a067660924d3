#include "platform/memory/prefetch.hxx"

#include <cpuid.h>

namespace platform {

namespace {

bool has_prefetch_write() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & (1u << 8)) != 0;  // the prefetch for writing (PREFETCHW)
}

}  // namespace

const bool g_prefetch_write = has_prefetch_write();

}  // namespace platform
