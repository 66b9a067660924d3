#include "shell/menus/test_support/menu_fixture.hxx"

#include "appframe/configuration.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/resources/resources.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "standins/globaldata/control.h"
#include "standins/graphics2d/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "test_support.hxx"

namespace menu_test {

void MenuTest::SetUp() {
    dir_ = test_support::make_temp_dir("menus");
    platform::set_application_folder(dir_.c_str());
    platform::settings_file_path_set((dir_ + "settings.cfg").c_str());
    platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
    platform::language_library_load();
    standin_menurender_create();
    standin_graphics2d_reset();
    standin_globaldata_set_user_interface_mode(0);
    state = MenuState{};
    shell::MainWindowHooks& hooks = shell::main_window_hooks();
    hooks.maximized_state = [] { return state.maximized; };
    hooks.setting = [](shell::MainSetting which, int* value) {
        if (which == shell::MainSetting::CursorAutoHide) return FALSE;
        *value = state.settings[static_cast<int>(which)];
        return TRUE;
    };
    standin_log_reset();
}

void MenuTest::TearDown() {
    standin_menurender_set_track(nullptr);
    shell::main_window_hooks().maximized_state = nullptr;
    shell::main_window_hooks().setting = nullptr;
    platform::language_library_release();
    platform::settings_cache_clear();
    platform::settings_file_path_set(nullptr);
    platform::set_application_folder(nullptr);
}

DWORD MenuTest::create_menus(const char* available) {
    if (available) configuration_string_set("USERINTERFACE", "AvailableMenus", available);
    return menu_create();
}

std::vector<WORD> MenuTest::children(WORD menu) {
    std::vector<WORD> ids(static_cast<size_t>(standin_menurender_children(menu, nullptr, 0)));
    standin_menurender_children(menu, ids.data(), static_cast<int>(ids.size()));
    return ids;
}

STANDIN_MENU_ITEM MenuTest::item(WORD id) {
    STANDIN_MENU_ITEM result{};
    EXPECT_TRUE(standin_menurender_item(id, &result)) << std::hex << id;
    return result;
}

std::vector<std::string> MenuTest::log(const char* module) {
    std::vector<std::string> entries;
    std::vector<std::string> calls = standin::read_texts(standin_log_count, standin_log_get);
    std::vector<std::string> modules = standin::read_texts(standin_log_count, standin_log_module_get);
    for (size_t i = 0; i < calls.size() && i < modules.size(); ++i)
        if (modules[i] == module) entries.push_back(calls[i]);
    return entries;
}

void MenuTest::clear_log() { standin_log_clear(); }

}  // namespace menu_test
