#include "platform/crash/crash_hooks.hxx"

#include <atomic>

namespace platform {
namespace {
std::atomic<MainWindowQuery> g_main_window{nullptr};
std::atomic<SettingsFileQuery> g_settings_file{nullptr};
}  // namespace

void set_main_window_query(MainWindowQuery query) { g_main_window.store(query); }
HWND crash_main_window() {
    MainWindowQuery query = g_main_window.load();
    return query ? query() : nullptr;
}

void set_settings_file_query(SettingsFileQuery query) { g_settings_file.store(query); }
const char* crash_settings_file() {
    SettingsFileQuery query = g_settings_file.load();
    return query ? query() : nullptr;
}

}  // namespace platform
