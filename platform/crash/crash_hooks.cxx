#include "platform/crash/crash_hooks.hxx"

#include <atomic>

namespace platform {
namespace {
std::atomic<MainWindowQuery> g_main_window{nullptr};
}  // namespace

void set_main_window_query(MainWindowQuery query) { g_main_window.store(query); }
HWND crash_main_window() {
    MainWindowQuery query = g_main_window.load();
    return query ? query() : nullptr;
}

}  // namespace platform
