// The command line a second instance hands over with WM_COPYDATA.
#include <cctype>
#include <cstring>

#include "appframe/chains.h"
#include "appframe/main_window.h"
#include "platform/config/command_line.hxx"
#include "platform/threads/chains.hxx"
#include "platform/platform_hooks.hxx"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "standins/graphics3d/control.h"
#include "standins/viewwindow/control.h"

using namespace main_window_test;
using platform::SwitchRecord;

namespace {

// A switch table as a second instance sends it: the receiver's own table with some switches given.
class Block {
public:
    Block() { platform::command_line_table_get(records_, COMMAND_LINE_SWITCH_COUNT); }
    Block& give(DWORD index, const char* value = nullptr) {
        SwitchRecord& r = records_[index];
        r.given = 1;
        r.has_value = value != nullptr;
        std::memset(r.value, 0, sizeof r.value);
        if (value) std::strncpy(reinterpret_cast<char*>(r.value), value, sizeof r.value - 1);
        return *this;
    }
    SwitchRecord* records() { return records_; }
    COPYDATASTRUCT data(DWORD bytes = platform::kCopyDataCommandLineBytes) {
        return COPYDATASTRUCT{COPYDATA_COMMAND_LINE, bytes, records_};
    }

private:
    SwitchRecord records_[COMMAND_LINE_SWITCH_COUNT + 1] = {};  // one more, for a block too long
};

bool log_has(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& entry : log) {
        if (entry.find(part) != std::string::npos) return true;
    }
    return false;
}

DWORD g_veto_answer = 1;
void __stdcall veto_callback(unsigned code, void* pointer) {
    if (code == 384 && pointer) *static_cast<DWORD*>(pointer) = g_veto_answer;
}

}  // namespace

class HandoverTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        create_window();
        clear_logs();
    }
    LRESULT hand_over(COPYDATASTRUCT data) { return send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)); }
};

TEST_F(HandoverTest, BlocksThatAreNotExactlyTheSwitchTableAreIgnored) {
    struct Case {
        const char* name;
        void (*spoil)(Block& block, COPYDATASTRUCT& data);
    } cases[] = {
        {"other tag", [](Block&, COPYDATASTRUCT& d) { d.dwData = 0x20000002; }},
        {"no data", [](Block&, COPYDATASTRUCT& d) { d.lpData = nullptr; }},
        {"one record short", [](Block&, COPYDATASTRUCT& d) { d.cbData -= sizeof(SwitchRecord); }},
        {"one byte long", [](Block&, COPYDATASTRUCT& d) { d.cbData += 1; }},
        {"name without its end",
         [](Block& b, COPYDATASTRUCT&) { std::memset(b.records()[5].name, 'N', sizeof b.records()[5].name); }},
        {"value without its end",
         [](Block& b, COPYDATASTRUCT&) {
             b.records()[2].has_value = 1;
             std::memset(b.records()[2].value, 'V', sizeof b.records()[2].value);
         }},
    };
    for (const Case& c : cases) {
        Block block;
        block.give(platform::kSwitchFxml, "C:\\Flights\\demo.FXML");
        COPYDATASTRUCT data = block.data();
        c.spoil(block, data);
        EXPECT_EQ(0, hand_over(data)) << c.name;
        EXPECT_EQ(SWITCH_NOT_GIVEN, command_line_switch_exists(platform::kSwitchFxml)) << c.name;
        EXPECT_TRUE(app().events.empty()) << c.name;
    }
}

TEST_F(HandoverTest, AGoodBlockWaitsForCallableModulesAndIsRefusedInModalMode) {
    Block block;
    block.give(platform::kSwitchMp, "session");
    app().modules_callable = FALSE;
    EXPECT_EQ(0, hand_over(block.data()));
    app().modules_callable = TRUE;
    object()->SetMode(2, TRUE);
    EXPECT_EQ(0, hand_over(block.data()));
    EXPECT_EQ(SWITCH_NOT_GIVEN, command_line_switch_exists(platform::kSwitchMp));
    object()->SetMode(2, FALSE);
    EXPECT_EQ(1, hand_over(block.data()));
    EXPECT_TRUE(log_has(module_log(), "OpenMultiplayerDialog(0)"));
    EXPECT_EQ(SWITCH_NOT_GIVEN, command_line_switch_exists(platform::kSwitchMp));  // cleared after use
}

TEST_F(HandoverTest, AScenarioFileGoesToTheHostWithoutItsExtension) {
    Block block;
    block.give(platform::kSwitchFxml, "C:\\Flights\\demo.FXML");
    EXPECT_EQ(1, hand_over(block.data()));
    EXPECT_TRUE(log_has(module_log(), "fe_reset(1)"));
    ASSERT_EQ(std::vector<DWORD>({APP_EVENT_OPEN_FILE_PENDING, APP_EVENT_OPEN_FILE}), event_codes());
    EXPECT_EQ(0u, app().events[0].parameter);
}

// The record lives for the callback only: it is read there.
std::string g_seen_path;
FILETYPE g_seen_type = 0;
DWORD __stdcall read_open_file(DWORD code, DWORD parameter, DWORD, void*) {
    if (code == APP_EVENT_OPEN_FILE) {
        const auto* record = reinterpret_cast<const APP_OPEN_FILE*>(static_cast<uintptr_t>(parameter));
        g_seen_type = record->type;
        g_seen_path = record->path;
    }
    return 1;
}

TEST_F(HandoverTest, TheOpenFileRecordNamesTheFirstScenarioSwitch) {
    platform::set_host_event_proc(read_open_file);
    Block block;
    block.give(platform::kSwitchFlt, "D:\\Saved\\first.flt").give(platform::kSwitchFxml, "C:\\Other\\second.FXML");
    EXPECT_EQ(1, hand_over(block.data()));
    EXPECT_EQ(39, g_seen_type);
    EXPECT_EQ("D:\\Saved\\first", g_seen_path);
}

TEST_F(HandoverTest, ChainSixteenMayVetoTheOpening) {
    platform::chain_system_init();
    ASSERT_EQ(0u, chain_insert(16, veto_callback));
    g_veto_answer = 0;
    Block block;
    block.give(platform::kSwitchFlt, "C:\\Flights\\x.flt");
    EXPECT_EQ(1, hand_over(block.data()));
    EXPECT_TRUE(app().events.empty());
    // A chain that lets it happen.
    g_veto_answer = 1;
    EXPECT_EQ(1, hand_over(block.data()));
    EXPECT_EQ(std::vector<DWORD>({APP_EVENT_OPEN_FILE_PENDING, APP_EVENT_OPEN_FILE}), event_codes());
    chain_delete(16, veto_callback);
    platform::chain_system_shutdown();
}

TEST_F(HandoverTest, ModelViewerByModelViewMode) {
    AWIND* view = standin_viewwindow_view_create("Main view");
    standin_viewwindow_default_set(view);
    struct Case {
        int mode;
        std::vector<std::string> entries;  // in the logs
        std::vector<std::string> absent;
    } cases[] = {
        {0, {"aircraft_create_user(Viewer"}, {"g3d_LoadModelFromFile", "SetDefinition"}},
        {1, {"SetDefinition({BCA3FDD1-FB83-4BBA-8407-4922A7F0D00D})", "aircraft_create_user(C:\\m\\plane.mdl"},
         {"Viewer", "g3d_LoadModelFromFile"}},
        {2, {"aircraft_create_user(Viewer", "g3d_LoadModelFromFile(C:\\m\\plane.mdl, C:\\t)"}, {}},
        {4, {}, {"aircraft_create_user", "g3d_LoadModelFromFile", "SetDefinition"}},
    };
    for (const Case& c : cases) {
        clear_logs();
        standin_graphics3d_set_model_view_mode(c.mode);
        Block block;
        block.give(platform::kSwitchMv).give(platform::kSwitchModelPath, "C:\\m\\plane.mdl");
        block.give(platform::kSwitchTexturePath, "C:\\t");
        EXPECT_EQ(1, hand_over(block.data())) << c.mode;
        std::vector<std::string> logs = module_log();
        for (const std::string& entry : viewwindow_log()) logs.push_back(entry);
        for (std::string& entry : logs)
            for (char& ch : entry) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto upper = [](std::string s) {
            for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return s;
        };
        for (const std::string& e : c.entries) EXPECT_TRUE(log_has(logs, upper(e))) << c.mode << ": " << e;
        for (const std::string& e : c.absent) EXPECT_FALSE(log_has(logs, upper(e))) << c.mode << ": " << e;
    }
}
