// The flight-data snapshot: refresh from the vehicle-simulation stand-in, the
// chain registration and the exact bytes of "fdr.dat".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crash/flight_data_snapshot.hxx"
#include "standins/vehiclesim/standin_control.h"
#include "test_support/crash_fixture.hxx"

namespace {

std::string le32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string le64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

std::string vehiclesim_log() {
    char buffer[4096];
    standin_vehiclesim_log(buffer, sizeof buffer);
    return buffer;
}

const char kOneRefresh[] =
    "UserSimGet\nread_variable 139 67 0\nread_variable 140 67 0\nread_variable 146 67 0\n"
    "read_variable 104 88 0\nread_variable 141 7 0\nread_variable 110 86 0\n";

struct ChainCall {
    DWORD chain;
    void* callback;
};
std::vector<ChainCall> g_inserted, g_deleted;
DWORD __stdcall record_insert(DWORD chain, platform::ChainCallback callback) {
    g_inserted.push_back({chain, reinterpret_cast<void*>(callback)});
    return 0;
}
DWORD __stdcall record_delete(DWORD chain, void* callback) {
    g_deleted.push_back({chain, callback});
    return 0;
}

class FlightDataSnapshot : public CrashTest {
protected:
    void SetUp() override { standin_vehiclesim_reset(); }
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
    EXPECT_EQ(std::string(kOneRefresh) + kOneRefresh, vehiclesim_log());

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
    const platform::FlightDataSnapshot& after = platform::flight_data_snapshot();
    EXPECT_EQ(before.refresh_count + 1, after.refresh_count);
    EXPECT_EQ(0, std::memcmp(before.values, after.values, sizeof before.values));
    EXPECT_EQ(std::string(kOneRefresh) + "UserSimGet\n", vehiclesim_log());

    // The aircraft has moved on meanwhile: the next refresh with it present shows that.
    standin_vehiclesim_set_user_sim(1);
    platform::flight_data_snapshot_refresh(0, nullptr);
    EXPECT_NE(0, std::memcmp(before.values, after.values, sizeof before.values));
}

TEST_F(FlightDataSnapshot, StartAndStopPutTheRefreshOnChainSixAndTakeItOff) {
    g_inserted.clear();
    g_deleted.clear();
    platform::flight_data_snapshot_start();  // no chains yet: nothing to call
    platform::flight_data_snapshot_stop();
    platform::set_chain_procs(record_insert, record_delete);
    platform::flight_data_snapshot_start();
    ASSERT_EQ(1u, g_inserted.size());
    EXPECT_EQ(6u, g_inserted[0].chain);
    // What the chain calls is the refresh.
    const DWORD count = platform::flight_data_snapshot().refresh_count;
    reinterpret_cast<platform::ChainCallback>(g_inserted[0].callback)(0, nullptr);
    EXPECT_EQ(count + 1, platform::flight_data_snapshot().refresh_count);
    EXPECT_TRUE(g_deleted.empty());
    platform::flight_data_snapshot_stop();
    ASSERT_EQ(1u, g_deleted.size());
    EXPECT_EQ(6u, g_deleted[0].chain);
    EXPECT_EQ(g_inserted[0].callback, g_deleted[0].callback);
}

TEST_F(FlightDataSnapshot, WriteFailsOnlyWhenTheFileCannotBeCreated) {
    EXPECT_FALSE(platform::flight_data_snapshot_write((dir_ + "missing\\fdr.dat").c_str()));
    const std::string path = dir_ + "fdr.dat";
    ASSERT_TRUE(test_support::write_file(path, std::string(200, 'x')));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(platform::flight_data_snapshot_write(path.c_str()));
    EXPECT_EQ(72u, test_support::read_file(path).size());  // created anew, not overwritten in place
}
