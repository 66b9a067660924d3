// Flights, flight plans and recordings through whole requests, on the scenario,
// ATC, recording and global-data stand-ins, with recording files on disk.
#include <winsock2.h>  // before windows.h, as the transport's headers want

#include <cstring>

#include "appframe/paths.h"
#include "appframe/velalink.h"
#include "shell/application/application_state.hxx"
#include "standins/aircraft/control.h"
#include "standins/atc/control.h"
#include "standins/globaldata/control.h"
#include "standins/log/control.h"
#include "standins/recording/control.h"
#include "standins/scenario/control.h"
#include "standins/support/control.hxx"
#include "standins/support/saved_files.hxx"
#include "test_support.hxx"
#include "velalink/services/scenario/test_support/scenario_fixture.hxx"

namespace scenario_test {
namespace {

class FlightsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        standin_log_reset();
        standin_scenario_flights_reset();
        standin_scenario_flight_result_set(0);  // the library's side alone: no flight files
        standin_atc_reset();
        standin_recording_reset();
        standin_globaldata_set_busy(0, FALSE);
        window_ = CreateWindowExA(0, "STATIC", "main", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        shell::app_state().main_window = window_;
        dir_ = test_support::make_temp_dir("flights");
        open(2, 2);
        open(3, 3);
        open(4, 4);
    }
    void TearDown() override {
        standin_scenario_flights_reset();
        shell::app_state().main_window = nullptr;
        DestroyWindow(window_);
        ScenarioTest::TearDown();
    }
    // The shared log's calls of one module since the last call.
    static std::vector<std::string> calls(const char* module) {
        const auto entries = standin::read_texts(standin_log_count, standin_log_get);
        const auto modules = standin::read_texts(standin_log_count, standin_log_module_get);
        std::vector<std::string> out;
        for (size_t i = 0; i < entries.size() && i < modules.size(); ++i)
            if (modules[i] == module) out.push_back(entries[i]);
        return out;
    }
    static void name_request(int32_t connection, uint32_t size, uint32_t id, const std::string& name) {
        dispatch(connection, request(connection, size, id).text(16, name));
    }
    static void save(int32_t connection, const std::string& name, const std::string& title = "") {
        if (connection == 4)
            dispatch(4, request(4, 2588, 0xF000003E).text(16, name).text(276, title).text(536, "About").put(2584, 3u));
        else
            dispatch(connection, request(connection, 2328, 0xF000003E).text(16, name).text(276, "About").put(2324, 3u));
    }
    void recording_file(const std::string& base) {
        ASSERT_TRUE(test_support::write_file(dir_ + base + ".qvr", "recording"));
        const char* names[] = {"Start", "Mark 100% %s", "End"};
        const INT64 times[] = {0, 512, 1024};
        standin_recording_file_add((dir_ + base).c_str(), "First", "Second", "Third", 256, 2560, 3, names, times);
    }
    static double real_at(const Sent& s, size_t offset) {
        double v = 0;
        std::memcpy(&v, s.bytes.data() + offset, 8);
        return v;
    }
    static std::string text_at(const Sent& s, size_t offset) {
        return std::string(reinterpret_cast<const char*>(s.bytes.data() + offset));
    }
    static std::string documents(const std::string& name) {
        // {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
        const GUID folder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
        char path[MAX_PATH] = {};
        EXPECT_EQ(0u, file_shell_path_make(folder, 0, path, sizeof path, nullptr, name.c_str()));
        return path;
    }
    HWND window_ = nullptr;
    std::string dir_;
};

TEST_F(FlightsTest, FlightsLoadUnderTheDocumentsFolderByTheirExtension) {
    struct Case {
        const char* name;
        const char* loaded;  // the FILEDATA's type and path, or null for exception 20
    } cases[] = {{"Trip.qvsave", "39, Trip"}, {"Trip.flt", "39, Trip"}, {"Trip.fxml", "71, Trip"},
                 {"Flights\\Trip", "71, Flights\\Trip"}, {"Trip.pln", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin_log_clear();
        name_request(2, 276, 0xF000003D, c.name);
        if (!c.loaded) {
            EXPECT_EQ(std::vector<std::string>{"2: 20/1"}, exceptions());
            EXPECT_TRUE(calls("scenario").empty());
            continue;
        }
        EXPECT_TRUE(sent().empty());
        const std::string type(c.loaded, 2), path = documents(c.loaded + 4);
        EXPECT_EQ(std::vector<std::string>{"scenario_load(" + type + ", " + path + ", 0, 0, 1, 1) = 0"},
                  calls("scenario"));
    }
    standin_scenario_flight_result_set(5);
    name_request(2, 276, 0xF000003D, "Trip.flt");
    EXPECT_EQ(std::vector<std::string>{"2: 20/1"}, exceptions());
}

TEST_F(FlightsTest, SavesOfEveryProtocolTakeOnlyFlightNamesAndSaveThemAsXml) {
    save(2, "Mine.flt");
    save(3, "Mine");
    save(4, "Mine.fxml");
    save(4, "Titled", "A title");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ((std::vector<std::string>{
                  "scenario_save(Mine, About, 71, 1, FDD39AD0, null, 0) = 0",
                  "scenario_save(Mine, About, 71, 1, FDD39AD0, null, 0) = 0",
                  "scenario_save(Mine, About, 71, 1, FDD39AD0, null, 0) = 0",
                  "scenario_save_by_name(71, " + documents("Titled") + ", 0, A title, About, 1, null, 0) = 0"}),
              calls("scenario"));
    save(2, "Mine.qvsave");
    save(3, "");
    save(4, "Mine.qvsave", "Title");
    standin_scenario_flight_result_set(1);
    save(4, "Failing", "Title");
    save(3, "Failing");
    EXPECT_EQ((std::vector<std::string>{"2: 20/1", "3: 20/1", "4: 20/1", "4: 20/1", "3: 20/1"}), exceptions());
}

// The stand-in's files are charged to the session whose request saves: its own budget, the total of the live
// sessions, and the user's apart; a session's files leave both when it ends.
TEST_F(FlightsTest, NewFilesAreBoundedPerSessionAndInTotalUntilTheSessionEnds) {
    standin_scenario_flights_reset();  // the files themselves, of the user aircraft's flight
    standin_aircraft_flight_start();
    const size_t per_session = standin::kMostNewSavedFilesPerSession;
    const auto name = [](int32_t connection, size_t i) {
        return "Budget " + std::to_string(connection) + " " + std::to_string(i);
    };
    for (size_t i = 0; i < per_session; ++i) save(2, name(2, i));
    EXPECT_TRUE(exceptions().empty());
    save(2, name(2, per_session));
    save(2, name(2, 0));  // over its own file: nothing new
    save(3, name(3, 0));  // another session's budget is its own
    EXPECT_EQ(std::vector<std::string>{"2: 20/1"}, exceptions());
    EXPECT_TRUE(test_support::read_file(documents(name(2, per_session) + ".fxml")).empty());
    EXPECT_EQ(-1, VelaLink_SavingSession());  // the user's own saves again, outside the request
    // All sessions together: filled by sessions of their own, a new session's first file is refused until one
    // of them ends.
    int32_t connection = 4;
    size_t in_last = per_session;
    for (size_t total = per_session + 1; total < standin::kMostNewSavedFilesOfAllSessions; ++total) {
        if (in_last == per_session) open(++connection, 2), in_last = 0;
        save(connection, name(connection, in_last++));
    }
    EXPECT_TRUE(exceptions().empty());
    open(++connection, 2);
    save(connection, name(connection, 0));
    EXPECT_EQ(std::vector<std::string>{std::to_string(connection) + ": 20/1"}, exceptions());
    close(2);
    save(connection, name(connection, 0));
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(FlightsTest, FlightPlansBecomeActiveAndAnEmptyNameClearsThem) {
    standin_atc_add_flight_plan("Plans\\KSEA to KPDX");
    name_request(2, 276, 0xF000003F, "Plans\\KSEA to KPDX.pln");
    EXPECT_TRUE(sent().empty());
    ASSERT_NE(nullptr, standin_scenario_active_flight_plan());
    EXPECT_STREQ("Plans\\KSEA to KPDX", standin_scenario_active_flight_plan()->Name());
    EXPECT_EQ(1, standin_atc_flight_plans_alive());  // the scenario module's reference only
    name_request(2, 276, 0xF000003F, "Unknown.pln");
    EXPECT_EQ(std::vector<std::string>{"2: 23/1"}, exceptions());
    EXPECT_EQ(1, standin_atc_flight_plans_alive());
    name_request(2, 276, 0xF000003F, "");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(nullptr, standin_scenario_active_flight_plan());
    EXPECT_EQ(0, standin_atc_flight_plans_alive());
    EXPECT_EQ((std::vector<std::string>{"set_active_flight_plan(Plans\\KSEA to KPDX)", "set_active_flight_plan(none)"}),
              calls("scenario"));
}

TEST_F(FlightsTest, RecordingAndBookmarkInformation) {
    recording_file("Demo");
    auto info = [&](const std::string& name) {
        dispatch(2, request(2, 280, 0xF00000B2).put(16, 7u).text(20, name));
    };
    auto bookmark = [&](const std::string& name, uint32_t index) {
        dispatch(2, request(2, 284, 0xF00000B3).put(16, 8u).text(20, name).put(280, index));
    };
    info(dir_ + "Demo.qvr");
    std::vector<Sent> replies = sent();
    ASSERT_EQ(1u, replies.size());
    const Sent& r = replies[0];
    ASSERT_EQ(1076u, r.bytes.size());
    EXPECT_EQ(61u, r.word(8));
    EXPECT_EQ(7u, r.word(12));
    EXPECT_EQ(1.0, real_at(r, 16));
    EXPECT_EQ(10.0, real_at(r, 24));
    EXPECT_EQ(3u, r.word(32));
    EXPECT_EQ("First", text_at(r, 36));
    EXPECT_EQ("Second", text_at(r, 296));
    EXPECT_EQ("Third", text_at(r, 556));
    EXPECT_EQ(dir_ + "Demo", text_at(r, 816));

    bookmark(dir_ + "Demo", 2);
    replies = sent();
    ASSERT_EQ(1u, replies.size());
    const Sent& b = replies[0];
    ASSERT_EQ(548u, b.bytes.size());
    EXPECT_EQ(62u, b.word(8));
    EXPECT_EQ(8u, b.word(12));
    EXPECT_EQ(2.0, real_at(b, 16));
    EXPECT_EQ(2u, b.word(24));
    EXPECT_EQ("Mark 100% %s", text_at(b, 28));
    EXPECT_EQ(dir_ + "Demo", text_at(b, 288));

    ASSERT_TRUE(test_support::write_file(dir_ + "Unreadable.qvr", "?"));
    bookmark(dir_ + "Demo", 0);
    bookmark(dir_ + "Demo", 4);
    info(dir_ + "Missing");
    info(dir_ + "Demo.flt");
    info(dir_ + "Unreadable");
    standin_recording_interface_set(FALSE);
    bookmark(dir_ + "Demo", 1);
    EXPECT_EQ((std::vector<std::string>{"2: 20/3", "2: 20/3", "2: 20/2", "2: 20/2", "2: 1/-1", "2: 1/-1"}),
              exceptions());
}

TEST_F(FlightsTest, PlaybackStartsAtTheBookmarkOrFromTheBeginning) {
    recording_file("Demo");
    auto play = [&](const std::string& name, int32_t bookmark, double end) {
        dispatch(2, request(2, 288, 0xF00000AF).text(16, name).put(276, bookmark).put(280, end));
    };
    play(dir_ + "Demo.qvr", 5, 30.5);  // no fifth bookmark: from the beginning, no exception
    EXPECT_TRUE(sent().empty());
    RecordFileSettings s{};
    ASSERT_TRUE(standin_recording_last_playback(&s));
    const BYTE expected[44] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                               1,    1,    1,    0,    1,    1,    0,    1,    1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, &s, sizeof expected));
    EXPECT_EQ(-1, s.start_time);
    EXPECT_EQ(30.5, s.end_time);
    const std::vector<std::string> recorded = calls("recording");
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ("demo_start_playback(" + dir_ + "Demo)", recorded.back());

    standin_recording_state_set(FALSE, FALSE);
    play(dir_ + "Demo", 2, -1);
    ASSERT_TRUE(standin_recording_last_playback(&s));
    EXPECT_EQ(1, s.start_at_time);
    EXPECT_EQ(512, s.start_time);
    EXPECT_TRUE(sent().empty());

    play(dir_ + "Demo", 0, -1);  // plays already
    standin_recording_state_set(FALSE, TRUE);
    play(dir_ + "Demo", 0, -1);  // records
    standin_recording_state_set(FALSE, FALSE);
    play(dir_ + "Missing", 0, -1);
    play(dir_ + "Demo.flt", 0, -1);
    play("", 0, -1);
    standin_globaldata_set_busy(1, FALSE);
    play(dir_ + "Demo", 0, -1);
    standin_globaldata_set_busy(0, TRUE);
    play(dir_ + "Demo", 0, -1);
    standin_globaldata_set_busy(0, FALSE);
    EnableWindow(window_, FALSE);
    play(dir_ + "Demo", 0, -1);
    EXPECT_EQ(std::vector<std::string>(8, "2: 20/1"), exceptions());
}

TEST_F(FlightsTest, TheRecorderStartsAndStopsOnlyWhenAllowed) {
    dispatch(2, request(2, 16, 0xF00000B0));
    EXPECT_TRUE(sent().empty());
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(0x10744u, message.wParam);

    auto stop = [](const std::string& title, uint32_t prompt) {
        dispatch(2, request(2, 540, 0xF00000B1).text(16, title).text(276, "Notes").put(536, prompt));
    };
    stop("Title", 0);  // nothing is being recorded
    standin_recording_state_set(FALSE, TRUE);
    dispatch(2, request(2, 16, 0xF00000B0));  // records already
    stop("", 0);
    EXPECT_EQ((std::vector<std::string>{"2: 1/-1", "2: 1/-1", "2: 20/1"}), exceptions());
    stop("", 1);
    standin_recording_state_set(FALSE, TRUE);
    stop("Title", 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ((std::vector<std::string>{"recording_stop_request()", "demo_save_recording(Title, Notes, 1)"}),
              calls("recording"));
    standin_recording_state_set(TRUE, FALSE);
    dispatch(2, request(2, 16, 0xF00000B0));  // plays back
    EnableWindow(window_, FALSE);
    standin_recording_state_set(FALSE, TRUE);
    stop("Title", 0);  // busy
    EXPECT_EQ((std::vector<std::string>{"2: 1/-1", "2: 1/-1"}), exceptions());
    EXPECT_FALSE(PeekMessageA(&message, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

}  // namespace
}  // namespace scenario_test
