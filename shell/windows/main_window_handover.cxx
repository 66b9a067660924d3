// The command line that a second instance hands over (WM_COPYDATA).
#include <cstdint>
#include <cstring>

#include "appframe/chains.h"
#include "appframe/command_line.h"
#include "modules/aircraft.h"
#include "modules/content.h"
#include "modules/graphics3d.h"
#include "modules/managedui.h"
#include "modules/viewwindow.h"
#include "platform/config/command_line.hxx"
#include "platform/strings/guid_text.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

constexpr CHAINID kChainOpenFileVeto = 16;
constexpr unsigned kCodeOpenFileVeto = 384;
constexpr FILETYPE kFileTypeScenario = 39;
const char* const kModelViewCamera = "{BCA3FDD1-FB83-4BBA-8407-4922A7F0D00D}";

bool has_value(DWORD index) { return command_line_switch_exists(index) == SWITCH_GIVEN_WITH_VALUE; }
bool given(DWORD index) { return command_line_switch_exists(index) != SWITCH_NOT_GIVEN; }

// The scenario switches, in the order in which they name the file.
constexpr DWORD kScenarioSwitches[] = {platform::kSwitchFreeArguments, platform::kSwitchFlt, platform::kSwitchFxml};

bool scenario_named() {
    for (DWORD index : kScenarioSwitches) {
        if (has_value(index)) return true;
    }
    return false;
}

// The text of a valued switch, empty when it has none.
void switch_text(DWORD index, char* text, DWORD size) {
    if (!has_value(index) || command_line_string_get(index, text, size) != 0) text[0] = '\0';
}

void show_model() {
    AWIND* view = get_default_3d_window();
    const int mode = g3d_GetModelViewMode();
    if (!view || mode < 0 || mode > 3) return;
    if (mode == 1) {
        CGuid camera{};
        if (view->view && platform::string_to_guid(&camera.id, kModelViewCamera))
            static_cast<IViewCamera*>(view->view)->SetDefinition(&camera);
    } else {
        aircraft_create_user("Viewer", nullptr, nullptr);
    }
    if (!has_value(platform::kSwitchModelPath)) return;
    char model[platform::kSwitchValueSize], texture[platform::kSwitchValueSize];
    switch_text(platform::kSwitchModelPath, model, sizeof model);
    switch_text(platform::kSwitchTexturePath, texture, sizeof texture);
    if (mode == 1) {
        aircraft_create_user(model, nullptr, nullptr);
    } else if (mode >= 2) {
        g3d_LoadModelFromFile(model, texture);
    }
}

void open_scenario() {
    DWORD veto = 1;
    chain_execute(kChainOpenFileVeto, kCodeOpenFileVeto, &veto);
    if (!veto) return;
    char value[platform::kSwitchValueSize] = "";
    for (DWORD index : kScenarioSwitches) {
        if (!has_value(index)) continue;
        switch_text(index, value, sizeof value);
        break;
    }
    char drive[MAX_PATH], folder[MAX_PATH], name[MAX_PATH];
    FILETYPE type = 0;
    APP_OPEN_FILE record{kFileTypeScenario, ""};
    if (file_path_split(value, drive, sizeof drive, folder, sizeof folder, name, sizeof name, &type) != 0) return;
    file_path_make_n(record.path, drive, folder, name, sizeof record.path);
    notify_host(APP_EVENT_OPEN_FILE_PENDING, 0);
    notify_host(APP_EVENT_OPEN_FILE, static_cast<DWORD>(reinterpret_cast<uintptr_t>(&record)));
}

}  // namespace

// Another process's block: exactly the switch table, every name and value
// terminated within its field.
bool handover_block_valid(const COPYDATASTRUCT& data) {
    if (data.dwData != COPYDATA_COMMAND_LINE || !data.lpData || data.cbData != platform::kCopyDataCommandLineBytes)
        return false;
    const auto* records = static_cast<const platform::SwitchRecord*>(data.lpData);
    for (DWORD i = 0; i < COMMAND_LINE_SWITCH_COUNT; ++i) {
        if (!std::memchr(records[i].name, 0, sizeof records[i].name)) return false;
        if (!std::memchr(records[i].value, 0, sizeof records[i].value)) return false;
    }
    return true;
}

bool MainWindow::command_line_handover(const COPYDATASTRUCT* data) {
    if (!data || mode_ == kModeModal || !modules_callable() || !handover_block_valid(*data)) return false;
    if (!platform::command_line_handover_accept(*data)) return false;
    if (given(platform::kSwitchScenery) || scenario_named()) fe_reset(1);
    if (given(platform::kSwitchMv)) show_model();
    if (scenario_named()) open_scenario();
    if (given(platform::kSwitchMp) || given(platform::kSwitchMpJoin)) {
        OpenMultiplayerDialog(0);
        command_line_switch_clear(platform::kSwitchMp);
        command_line_switch_clear(platform::kSwitchMpJoin);
    }
    return true;
}

LRESULT MainWindow::on_copy_data(UINT message, WPARAM wparam, LPARAM lparam) {
    if (command_line_handover(reinterpret_cast<const COPYDATASTRUCT*>(lparam))) return 1;
    return call_default(message, wparam, lparam) ? 1 : 0;
}

}  // namespace shell
