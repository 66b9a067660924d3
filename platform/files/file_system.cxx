// Start-up and shut-down of the file functions, and the ageing of their caches
// on a periodic chain.
#include <atomic>

#include "appframe/chains.h"
#include "platform/files/cabinet_hooks.hxx"
#include "platform/files/file_system.hxx"
#include "platform/files/paths.hxx"

namespace platform {
namespace {

constexpr DWORD kTicksPerAgeing = 8;
std::atomic<DWORD> g_ageing_ticks{0};

}  // namespace

void file_system_init() { cabinets().system_init(); }

void file_system_shutdown() {
    stream_cache_empty();
    cabinets().system_shutdown();
    file_types_free();
}

void file_cache_ageing_start() { chain_insert(kAgeingChain, file_cache_ageing_tick); }

void file_cache_ageing_stop() { chain_delete(kAgeingChain, file_cache_ageing_tick); }

void APPFRAME_CALL file_cache_ageing_tick(unsigned, void*) {
    if (g_ageing_ticks.fetch_add(1) % kTicksPerAgeing != 0) return;
    const DWORD now = file_clock_now();
    cabinets().cache_age(now);
    stream_cache_age(now);
}

}  // namespace platform
