#include "platform/crash/crash_hooks.hxx"

#include <atomic>

namespace platform {
namespace {
std::atomic<MainWindowQuery> g_main_window{nullptr};
std::atomic<ChainInsertProc> g_chain_insert{nullptr};
std::atomic<ChainDeleteProc> g_chain_delete{nullptr};
std::atomic<ResourceStringProc> g_resource_string{nullptr};
std::atomic<SettingsFileQuery> g_settings_file{nullptr};
std::atomic<ProductFolderQuery> g_product_folder{nullptr};
}  // namespace

void set_main_window_query(MainWindowQuery query) { g_main_window.store(query); }
HWND crash_main_window() {
    MainWindowQuery query = g_main_window.load();
    return query ? query() : nullptr;
}

void set_chain_procs(ChainInsertProc insert, ChainDeleteProc remove) {
    g_chain_insert.store(insert);
    g_chain_delete.store(remove);
}
ChainInsertProc chain_insert_proc() { return g_chain_insert.load(); }
ChainDeleteProc chain_delete_proc() { return g_chain_delete.load(); }

void set_resource_string_proc(ResourceStringProc proc) { g_resource_string.store(proc); }
ResourceStringProc resource_string_proc() { return g_resource_string.load(); }

void set_settings_file_query(SettingsFileQuery query) { g_settings_file.store(query); }
const char* crash_settings_file() {
    SettingsFileQuery query = g_settings_file.load();
    return query ? query() : nullptr;
}

void set_product_folder_query(ProductFolderQuery query) { g_product_folder.store(query); }
bool crash_product_folder(char* buffer, DWORD size) {
    ProductFolderQuery query = g_product_folder.load();
    return query && query(buffer, size);
}

}  // namespace platform
