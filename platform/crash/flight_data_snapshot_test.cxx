// The flight-data snapshot: refresh from the vehicle-simulation stand-in, the
// chain it rides on and the exact bytes of "fdr.dat".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crash/flight_data_snapshot.hxx"
#include "platform/threads/chains.hxx"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "standins/vehiclesim/control.h"
#include "test_support/crash_fixture.hxx"

namespace {

std::string le32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string le64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// The calls the stand-ins logged; only the vehicle-simulation module is called here.
std::vector<std::string> vehiclesim_calls() { return standin::read_texts(standin_log_count, standin_log_get); }

// The calls of one refresh with the user aircraft present, values left out.
std::vector<std::string> one_refresh() {
    return {"UserSimGet() = user aircraft", "read_variable(139, 67, 0)", "read_variable(140, 67, 0)",
            "read_variable(146, 67, 0)",    "read_variable(104, 88, 0)", "read_variable(141, 7, 0)",
            "read_variable(110, 86, 0)"};
}

std::vector<std::string> without_values(std::vector<std::string> calls) {
    for (std::string& call : calls)
        if (call.compare(0, 13, "read_variable") == 0) call = call.substr(0, call.find(" = "));
    return calls;
}

class FlightDataSnapshot : public CrashTest {
protected:
    void SetUp() override {
        standin_vehiclesim_reset();
        standin_log_reset();
    }
    std::string dir_ = test_support::make_temp_dir("fdr");
};

}  // namespace

TEST_F(FlightDataSnapshot, FileHoldsHeaderRefreshCountAndTheSixValuesInRecordOrder) {
    const double values[] = {0.5, -1.25, 2000.0, 3.5, 99.75, -0.125};  // 139, 140, 141, 146, 104, 110
    standin_vehiclesim_script(139, 67, values[0]);
    standin_vehiclesim_script(140, 67, values[1]);
    standin_vehiclesim_script(141, 7, values[2]);
    standin_vehiclesim_script(146, 67, values[3]);
    standin_vehiclesim_script(104, 88, values[4]);
    standin_vehiclesim_script(110, 86, values[5]);
    platform::flight_data_snapshot_start();
    const DWORD count = platform::flight_data_snapshot().refresh_count;
    platform::flight_data_snapshot_refresh(0, nullptr);
    platform::flight_data_snapshot_refresh(0, nullptr);
    std::vector<std::string> expected_calls = one_refresh(), second = one_refresh();
    expected_calls.insert(expected_calls.end(), second.begin(), second.end());
    EXPECT_EQ(expected_calls, without_values(vehiclesim_calls()));
    for (const std::string& module : standin::read_texts(standin_log_count, standin_log_module_get))
        EXPECT_EQ("vehiclesim", module);

    const std::string path = dir_ + "fdr.dat";
    ASSERT_TRUE(platform::flight_data_snapshot_write(path.c_str()));
    std::string expected = le32(72) + le32(3) + le32(0) + le32(3) + le32(0) + le32(count + 2);
    for (double v : values) expected += le64(v);
    EXPECT_EQ(expected, test_support::read_file(path));
}

TEST_F(FlightDataSnapshot, RefreshCountsAlsoWithoutUserSimulationAndKeepsTheValues) {
    platform::flight_data_snapshot_refresh(0, nullptr);
    const platform::FlightDataSnapshot before = platform::flight_data_snapshot();
    standin_vehiclesim_set_user_sim(0);
    standin_vehiclesim_advance(500);
    platform::flight_data_snapshot_refresh(0, nullptr);
    const platform::FlightDataSnapshot& now = platform::flight_data_snapshot();
    EXPECT_EQ(before.refresh_count + 1, now.refresh_count);
    EXPECT_EQ(0, std::memcmp(before.values, now.values, sizeof before.values));
    std::vector<std::string> expected_calls = one_refresh();
    expected_calls.push_back("UserSimGet() = null");
    EXPECT_EQ(expected_calls, without_values(vehiclesim_calls()));

    // The aircraft has moved on meanwhile: the next refresh with it present shows that.
    standin_vehiclesim_set_user_sim(1);
    platform::flight_data_snapshot_refresh(0, nullptr);
    EXPECT_NE(0, std::memcmp(before.values, now.values, sizeof before.values));
}

TEST_F(FlightDataSnapshot, RidesOnChainSixFromStartToStop) {
    platform::flight_data_snapshot_start();  // before the chains are ready: only the header
    EXPECT_EQ(72u, platform::flight_data_snapshot().size);
    platform::chain_system_init();
    platform::flight_data_snapshot_start();
    const DWORD count = platform::flight_data_snapshot().refresh_count;
    chain_execute(6, 0, nullptr);
    EXPECT_EQ(count + 1, platform::flight_data_snapshot().refresh_count);
    chain_execute(5, 0, nullptr);
    EXPECT_EQ(count + 1, platform::flight_data_snapshot().refresh_count);
    platform::flight_data_snapshot_stop();
    chain_execute(6, 0, nullptr);
    EXPECT_EQ(count + 1, platform::flight_data_snapshot().refresh_count);
    platform::chain_system_shutdown();
}

TEST_F(FlightDataSnapshot, WriteFailsOnlyWhenTheFileCannotBeCreated) {
    EXPECT_FALSE(platform::flight_data_snapshot_write((dir_ + "missing\\fdr.dat").c_str()));
    const std::string path = dir_ + "fdr.dat";
    ASSERT_TRUE(test_support::write_file(path, std::string(200, 'x')));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(platform::flight_data_snapshot_write(path.c_str()));
    EXPECT_EQ(72u, test_support::read_file(path).size());  // created anew
    EXPECT_EQ(0u, GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}
