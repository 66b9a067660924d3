// Saved flights are files: a save writes the user aircraft where the path says and a load puts it back; a file
// missing, cut short, of another kind or out of range does not load and leaves the aircraft where it was; a save
// that cannot be written leaves the file there as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appframe/paths.h"
#include "modules/aircraft.h"
#include "standins/aircraft/control.h"
#include "standins/scenario/control.h"
#include "standins/support/saved_files.hxx"
#include "test_support.hxx"

namespace {

constexpr FILETYPE kTypeFlightXml = 71;

STANDIN_USER_FLIGHT somewhere() {
    STANDIN_USER_FLIGHT f{};
    f.latitude = 47.123456789012345, f.longitude = -122.25, f.altitude_feet = 7250.5;
    f.pitch = 2.5, f.bank = -12.25, f.heading = 33.3;
    f.true_airspeed = 131.75;
    f.gear_down = TRUE, f.flaps = 2, f.parking_brake = FALSE, f.throttle = 0.6;
    f.autopilot = TRUE, f.landing_light = TRUE, f.strobes = FALSE;
    f.elevator = 0.125, f.aileron = -0.25, f.rudder = 0.5;
    return f;
}

STANDIN_USER_FLIGHT elsewhere() {
    STANDIN_USER_FLIGHT f = somewhere();
    f.latitude = 10, f.longitude = 20, f.altitude_feet = 3000, f.heading = 200, f.true_airspeed = 90;
    f.gear_down = FALSE, f.flaps = 0, f.autopilot = FALSE, f.throttle = 0.3, f.elevator = 0;
    return f;
}

STANDIN_USER_FLIGHT aircraft() {
    STANDIN_USER_FLIGHT f{};
    EXPECT_TRUE(standin_aircraft_user_flight_get(&f));
    return f;
}

void expect_same(const STANDIN_USER_FLIGHT& a, const STANDIN_USER_FLIGHT& b) {
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << a.latitude << " " << b.latitude << " " << a.heading << " "
                                                << b.heading;
}

std::string documents(const std::string& name) {
    // {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
    const GUID folder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
    char path[MAX_PATH] = {};
    EXPECT_EQ(0u, file_shell_path_make(folder, 0, path, sizeof path, nullptr, name.c_str()));
    return path;
}

std::string vehicle() {
    char title[260] = {};
    standin_aircraft_object_bytes(500, 0, title, sizeof title - 1);  // TITLE
    return title;
}

FILEDATA at(const std::string& path) {
    FILEDATA file{};
    file.type = kTypeFlightXml;
    std::strncpy(file.path, path.c_str(), sizeof file.path - 1);
    return file;
}

class FlightFiles : public ::testing::Test {
protected:
    void SetUp() override {
        standin_scenario_flights_reset();
        standin_aircraft_object_reset();
        standin_aircraft_flight_start();
        dir_ = documents("flight_files\\");  // saves go only below the Documents folder
        CreateDirectoryA(dir_.c_str(), nullptr);
        ASSERT_TRUE(standin_aircraft_user_flight_set(&saved_));
        saved_ = aircraft();  // as the aircraft holds it
    }
    void TearDown() override {
        standin_aircraft_object_reset();
        standin_scenario_flights_reset();
    }
    DWORD save(const std::string& name, const char* title = "Evening", const char* description = "Over the bay") {
        const FILEDATA file = at(dir_ + name);
        return scenario_save_by_name(&file, 0, title, description, 0, nullptr, 0);
    }
    DWORD load(const std::string& name) {
        const FILEDATA file = at(dir_ + name);
        return scenario_load(&file, 0, 0, 1, TRUE);
    }
    // A load that must fail, from the aircraft placed elsewhere: it stays there.
    void expect_refused(const std::string& name) {
        const STANDIN_USER_FLIGHT moved = elsewhere();
        ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
        EXPECT_NE(0u, load(name));
        expect_same(moved, aircraft());
    }
    std::string dir_;
    STANDIN_USER_FLIGHT saved_ = somewhere();
};

TEST_F(FlightFiles, ASavedFlightLoadsBackTheAircraftAndItsSystems) {
    ASSERT_EQ(0u, save("Trip", "Title \\ with\nlines", "Line one\r\nline two \\n"));
    const std::string text = test_support::read_file(dir_ + "Trip.fxml");  // the type's extension added
    EXPECT_EQ(0u, text.find("appframe flight 2\ntitle=Title \\\\ with\\nlines\ndescription=Line one\\r\\nline two \\\\n\n"
                             "aircraft=Vela Trainer\n"))
        << text;
    const STANDIN_USER_FLIGHT moved = elsewhere();
    ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
    EXPECT_EQ(0u, load("Trip"));
    expect_same(saved_, aircraft());
    // A name given with its extension is the same file.
    ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
    EXPECT_EQ(0u, load("Trip.fxml"));
    expect_same(saved_, aircraft());
    // The flight flies on from where it was put.
    standin_aircraft_flight_advance(1000);
    EXPECT_NE(saved_.latitude, aircraft().latitude);
}

TEST_F(FlightFiles, AFileCutAnywhereDoesNotLoad) {
    ASSERT_EQ(0u, save("Whole"));
    const std::string text = test_support::read_file(dir_ + "Whole.fxml");
    ASSERT_GT(text.size(), 100u);
    for (size_t size = 0; size < text.size(); ++size) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(test_support::write_file(dir_ + "Cut.fxml", text.substr(0, size)));
        expect_refused("Cut");
    }
}

TEST_F(FlightFiles, FilesOfAnotherKindOrOutOfRangeValuesDoNotLoad) {
    ASSERT_EQ(0u, save("Good"));
    const std::string good = test_support::read_file(dir_ + "Good.fxml");
    // Each case replaces the first occurrence of one text of the good file.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"appframe flight 2", "appframe flight 1"},
        {"appframe flight 2\n", "<?xml version=\"1.0\"?>\n"},
        {"aircraft=Vela Trainer", "aircraft=\\q"},
        {"aircraft=Vela Trainer\n", ""},
        {"latitude=", "latitude=91\nx="},
        {"longitude=", "longitude=-180.5\nx="},
        {"altitude=", "altitude=1e999\nx="},
        {"heading=", "heading=nan\nx="},
        {"airspeed=", "airspeed=-1\nx="},
        {"flaps=2", "flaps=4"},
        {"flaps=2", "flaps=1.5"},
        {"gear=1", "gear=2"},
        {"throttle=", "throttle=1.5\nx="},
        {"rudder=", "rudder=-2\nx="},
        {"pitch=", "pitch=12abc\nx="},
        {"bank=", "bank=\nx="},
        {"title=", "title=\\q"},
        {"bank=", "heading=0\nbank="},  // out of order
        {"gear=1\n", ""},                // missing
        {"rudder=", "extra=1\nrudder="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        std::string bad = good;
        const size_t where = bad.find(c.from);
        ASSERT_NE(std::string::npos, where);
        bad.replace(where, std::strlen(c.from), c.to);
        if (std::strstr(c.to, "\nx=")) {  // drop the rest of the original line
            const size_t x = bad.find("\nx=");
            bad.erase(x, bad.find('\n', x + 1) - x);
        }
        ASSERT_TRUE(test_support::write_file(dir_ + "Bad.fxml", bad));
        expect_refused("Bad");
    }
    ASSERT_TRUE(test_support::write_file(dir_ + "Long.fxml", good + std::string(20000, 'x')));
    expect_refused("Long");
    ASSERT_TRUE(test_support::write_file(dir_ + "Trailing.fxml", good + "more\n"));
    expect_refused("Trailing");
    expect_refused("Missing");
    // The good file itself loads: the cases failed for what they changed.
    EXPECT_EQ(0u, load("Good"));
    expect_same(saved_, aircraft());
}

TEST_F(FlightFiles, ASaveThatCannotBeWrittenKeepsTheFileThereAsItWas) {
    ASSERT_EQ(0u, save("Kept"));
    const std::string before = test_support::read_file(dir_ + "Kept.fxml");
    const STANDIN_USER_FLIGHT moved = elsewhere();
    ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
    // The file written beside it cannot be made: the save is refused and the file keeps the first flight.
    ASSERT_TRUE(CreateDirectoryA((dir_ + "Kept.fxml.saving").c_str(), nullptr));
    EXPECT_NE(0u, save("Kept"));
    EXPECT_EQ(before, test_support::read_file(dir_ + "Kept.fxml"));
    RemoveDirectoryA((dir_ + "Kept.fxml.saving").c_str());
    // A folder that is not there, and no flight to save.
    EXPECT_NE(0u, save("No such folder\\Trip"));
    standin_aircraft_object_reset();
    EXPECT_NE(0u, save("Kept"));
    EXPECT_EQ(before, test_support::read_file(dir_ + "Kept.fxml"));
    STANDIN_USER_FLIGHT none{};
    EXPECT_FALSE(standin_aircraft_user_flight_get(&none));
    EXPECT_NE(0u, load("Kept"));  // no aircraft to put there
    // Saved again with a flight, it holds the new one.
    standin_aircraft_flight_start();
    ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
    EXPECT_EQ(0u, save("Kept"));
    EXPECT_NE(before, test_support::read_file(dir_ + "Kept.fxml"));
}

TEST_F(FlightFiles, ALoadChangesTheVehicleBackAndAnAircraftNotHeldIsRefused) {
    ASSERT_EQ(0u, save("Trainer"));
    aircraft_create_user("Vela Twin", nullptr, nullptr);
    ASSERT_EQ("Vela Twin", vehicle());
    const STANDIN_USER_FLIGHT moved = elsewhere();
    ASSERT_TRUE(standin_aircraft_user_flight_set(&moved));
    EXPECT_EQ(0u, load("Trainer"));
    EXPECT_EQ("Vela Trainer", vehicle());
    expect_same(saved_, aircraft());
    // Saved as the twin, it loads as the twin.
    aircraft_create_user("Vela Twin", nullptr, nullptr);
    ASSERT_EQ(0u, save("Twin"));
    aircraft_create_user("Vela Tourer", nullptr, nullptr);
    EXPECT_EQ(0u, load("Twin"));
    EXPECT_EQ("Vela Twin", vehicle());
    // An aircraft the module does not hold, or none: refused, the vehicle and the flight as they were.
    const std::string good = test_support::read_file(dir_ + "Trainer.fxml");
    for (const char* title : {"aircraft=No Such Aircraft\n", "aircraft=\n"}) {
        std::string bad = good;
        bad.replace(bad.find("aircraft=Vela Trainer\n"), std::strlen("aircraft=Vela Trainer\n"), title);
        ASSERT_TRUE(test_support::write_file(dir_ + "Unknown.fxml", bad));
        expect_refused("Unknown");
        EXPECT_EQ("Vela Twin", vehicle()) << title;
    }
    // A flight out of the aircraft's range names a known aircraft: the vehicle goes back as well.
    std::string out_of_range = good;
    const size_t latitude = out_of_range.find("latitude=");
    out_of_range.replace(latitude, out_of_range.find('\n', latitude) - latitude, "latitude=95");
    ASSERT_TRUE(test_support::write_file(dir_ + "Range.fxml", out_of_range));
    expect_refused("Range");
    EXPECT_EQ("Vela Twin", vehicle());
}

TEST_F(FlightFiles, SavesStayInTheDocumentsFolderAndWithinTheRunsNewFiles) {
    const std::string elsewhere_dir = test_support::make_temp_dir("flight_elsewhere");
    for (const std::string& path : {elsewhere_dir + "Outside", dir_ + "..\\..\\Escaped", dir_ + "CON",
                                    dir_ + "nul.txt", dir_ + "LPT3", std::string("\\\\.\\pipe\\flight")}) {
        const FILEDATA file = at(path);
        EXPECT_NE(0u, scenario_save_by_name(&file, 0, "t", "d", 0, nullptr, 0)) << path;
    }
    EXPECT_TRUE(test_support::read_file(elsewhere_dir + "Outside.fxml").empty());
    EXPECT_TRUE(test_support::read_file(documents("Escaped.fxml")).empty());
    // Loads read any file of the disk, but no device.
    ASSERT_EQ(0u, save("Anywhere"));
    ASSERT_TRUE(CopyFileA((dir_ + "Anywhere.fxml").c_str(), (elsewhere_dir + "Copied.fxml").c_str(), FALSE));
    const FILEDATA copied = at(elsewhere_dir + "Copied");
    EXPECT_EQ(0u, scenario_load(&copied, 0, 0, 1, TRUE));
    expect_refused("CON");
    // New files of the run: one is spent; saving over one again is always allowed.
    for (size_t i = 1; i < standin::kMostNewSavedFiles; ++i) ASSERT_EQ(0u, save("New " + std::to_string(i))) << i;
    EXPECT_NE(0u, save("One too many"));
    EXPECT_TRUE(test_support::read_file(dir_ + "One too many.fxml").empty());
    EXPECT_EQ(0u, save("New 1"));
    standin_scenario_flights_reset();  // a new run
    EXPECT_EQ(0u, save("One too many"));
}

TEST_F(FlightFiles, AScriptedResultAnswersInsteadOfTheFiles) {
    standin_scenario_flight_result_set(0);
    EXPECT_EQ(0u, load("Never saved"));
    standin_scenario_flight_result_set(7);
    EXPECT_EQ(7u, save("Scripted"));
    EXPECT_TRUE(test_support::read_file(dir_ + "Scripted.fxml").empty());
    standin_scenario_flights_reset();
    EXPECT_NE(0u, load("Never saved"));
}

}  // namespace
