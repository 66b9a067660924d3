#include "platform/platform_hooks.hxx"

#include <atomic>

namespace platform {
namespace {
std::atomic<HostEventProc> g_host_event{nullptr};
std::atomic<HMODULE> g_language{nullptr};
std::atomic<HMODULE> g_library{nullptr};
}  // namespace

void set_host_event_proc(HostEventProc proc) { g_host_event.store(proc); }
HostEventProc host_event_proc() { return g_host_event.load(); }
void set_language_module(HMODULE module) { g_language.store(module); }
HMODULE language_module() { return g_language.load(); }
void set_library_module(HMODULE module) { g_library.store(module); }
HMODULE library_module() { return g_library.load(); }

}  // namespace platform
