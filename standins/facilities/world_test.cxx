#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "appframe/memory.h"
#include "standins/aircraft/control.h"
#include "standins/facilities/control.h"
#include "test_support.hxx"

namespace {

// The lists are allocated from the library's memory manager, which this program links and exports.
[[maybe_unused]] const auto kAllocator = &memory_alloc;

constexpr DWORD kLatitude = 139, kLongitude = 140;
constexpr int kDegrees = 65;
constexpr double kStartLatitude = 52.45, kStartLongitude = -1.55;  // the host's

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = test_support::make_temp_dir("facilities") + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void fly_to(double latitude, double longitude) {
    standin_aircraft_object_set_number(kLatitude, kDegrees, 0, latitude);
    standin_aircraft_object_set_number(kLongitude, kDegrees, 0, longitude);
}

double distance_km(double lat1, double lon1, double lat2, double lon2) {
    const double r = 0.017453292519943295, p1 = lat1 * r, p2 = lat2 * r;
    const double a = std::pow(std::sin((p2 - p1) / 2), 2) +
                     std::cos(p1) * std::cos(p2) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    return 2 * 6371.0 * std::asin(std::sqrt(a));
}

std::string ident(const char (&text)[8]) { return std::string(text, strnlen(text, 8)); }

// What the subscriptions were told, by kind: the idents of each report.
std::vector<std::vector<std::string>> g_reports;
void MODULE_CALL told(const FacilityCallBackData* data) {
    std::vector<std::string> idents;
    const auto* records = static_cast<const FACILITY_AIRPORT_ID*>(data->records);
    for (DWORD i = 0; i < data->count; ++i) idents.push_back(ident(records[i].ident));
    g_reports.push_back(idents);
}

class FacilitiesWorld : public ::testing::Test {
protected:
    void SetUp() override {
        standin_facilities_reset();
        standin_aircraft_object_reset();
        g_reports.clear();
    }
    void TearDown() override {
        standin_facilities_reset();
        standin_facilities_load("", nullptr, 0);
        standin_aircraft_object_reset();
    }
    static std::string loaded(const std::string& path, bool* read) {
        char line[512] = {};
        *read = standin_facilities_load(path.c_str(), line, sizeof line) != FALSE;
        return line;
    }
};

TEST_F(FacilitiesWorld, AFileThatIsMissingOrDamagedLeavesNoFacilitiesAndSaysWhyInOneLine) {
    const std::string good = "# a comment\nA EGBB 52.4539 -1.748 99.1\nV BHX 52.47 -1.70 99.1 1 9 113550000\n";
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {good + "A EGBE 95 -1.48 85\n", "line 4 is not a facility"},       // latitude out of range
        {good + "N BB 52.4 -1.8 99 1\n", "line 4 is not a facility"},      // a field missing
        {good + "V BHX 52.4 -1.8 99 1 9 -5\n", "line 4 is not a facility"},  // a negative word
        {good + "A egbe 52.4 -1.8 99\n", "line 4 is not a facility"},      // an ident in lower case
        {good + "A EGBE 52.4 -1.8 nan\n", "line 4 is not a facility"},
        {good + "X EGBE 52.4 -1.8 99\n", "line 4 is not a facility"},
        {good + "A " + std::string(300, 'E') + " 1 1 1\n", "line 4 is too long"},
    };
    bool read = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ASSERT_TRUE(standin_facilities_load(write_file("good.txt", good).c_str(), nullptr, 0));
        const std::string path = write_file("damaged.txt", c.text);
        EXPECT_EQ("facilities: no facilities: " + path + " " + c.said, loaded(path, &read));
        EXPECT_FALSE(read);
        for (int kind = 0; kind < FACILITY_KIND_COUNT; ++kind) EXPECT_EQ(0, standin_facilities_world_count(kind));
    }
    const std::string missing = test_support::make_temp_dir("facilities") + "none.txt";
    EXPECT_EQ("facilities: no facilities: " + missing + " cannot be read", loaded(missing, &read));
    EXPECT_FALSE(read);
    const std::string path = write_file("good.txt", good);
    EXPECT_EQ("facilities: 1 airports, 0 waypoints, 0 NDBs, 1 VORs, 0 TACANs from " + path, loaded(path, &read));
    EXPECT_TRUE(read);
}

TEST_F(FacilitiesWorld, TheShippedWorldHoldsDozensOfEachKindAroundTheHostsStart) {
    bool read = false;
    loaded(test_support::bin_dir() + "facilities.txt", &read);
    ASSERT_TRUE(read);
    fly_to(kStartLatitude, kStartLongitude);
    const struct {
        int kind;
        int (MODULE_CALL* list)(void**);
    } kinds[] = {
        {FACILITY_KIND_AIRPORT, [](void** r) MODULE_CALL { return FacilityGetAirportList(reinterpret_cast<FACILITY_AIRPORT_ID**>(r)); }},
        {FACILITY_KIND_WAYPOINT, [](void** r) MODULE_CALL { return FacilityGetWayPointList(reinterpret_cast<FACILITY_WAYPOINT_ID**>(r)); }},
        {FACILITY_KIND_NDB, [](void** r) MODULE_CALL { return FacilityGetNdbList(reinterpret_cast<FACILITY_NDB_ID**>(r)); }},
        {FACILITY_KIND_VOR, [](void** r) MODULE_CALL { return FacilityGetVorList(reinterpret_cast<FACILITY_VOR_ID**>(r)); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        void* records = nullptr;
        const int n = k.list(&records);
        EXPECT_GE(n, 36);
        EXPECT_LT(n, standin_facilities_world_count(k.kind));  // only those in reach
        const size_t size = k.kind == FACILITY_KIND_AIRPORT ? 32 : k.kind == FACILITY_KIND_WAYPOINT ? 36
                                                              : k.kind == FACILITY_KIND_NDB       ? 40
                                                                                                  : 76;
        for (int i = 0; i < n; ++i) {
            double at[2];
            std::memcpy(at, static_cast<const char*>(records) + i * size + 8, sizeof at);
            EXPECT_LE(distance_km(kStartLatitude, kStartLongitude, at[0], at[1]), 200.0);
        }
        memory_free(&records);
    }
    FACILITY_AIRPORT_ID birmingham{};
    ASSERT_TRUE(standin_facilities_find_airport("egbb", &birmingham));
    EXPECT_NEAR(52.4539, birmingham.latitude, 1e-3);
}

TEST_F(FacilitiesWorld, SubscriptionsHearOfWhatComesIntoReachAndAgainOfWhatCameBack) {
    const std::string path = write_file("w.txt",
                                        "A EGBB 52.4539 -1.748 99\nA EGCC 53.35 -2.275 78\nA LFPG 49.0128 2.55 119\n"
                                        "V BHX 52.47 -1.70 99 1 9 113550000\n");
    ASSERT_TRUE(standin_facilities_load(path.c_str(), nullptr, 0));
    const DWORD airports = FacilitiesSubscribeGetAirports(told, nullptr);
    ASSERT_NE(0u, airports);
    EXPECT_EQ(0, standin_facilities_check_reach());  // no aircraft yet: nothing in reach
    fly_to(52.45, -1.55);
    EXPECT_EQ(1, standin_facilities_check_reach());
    EXPECT_EQ(0, standin_facilities_check_reach());  // nothing new
    fly_to(49.0, 2.5);                               // Birmingham and Manchester leave reach
    EXPECT_EQ(1, standin_facilities_check_reach());
    fly_to(52.9, -2.0);                              // both are back, Paris has gone
    EXPECT_EQ(1, standin_facilities_check_reach());
    const std::vector<std::vector<std::string>> expected = {{"EGBB", "EGCC"}, {"LFPG"}, {"EGBB", "EGCC"}};
    EXPECT_EQ(expected, g_reports);
    FacilitiesUnSubscribeGetData(airports);
    fly_to(49.0, 2.5);
    EXPECT_EQ(0, standin_facilities_check_reach());
}

}  // namespace
