#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/utility.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/graphics3d/control.h"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/requests/ground_info_request.hxx"

namespace {

using namespace velalink;
using requests_test::g;
using requests_test::kVersion;
using requests_test::Message;
using requests_test::Sent;

Message ground_box(uint32_t request_id, double min_lat, double min_lon, double min_alt, double max_lat,
                   double max_lon, double max_alt, uint32_t width, uint32_t height, uint32_t lat_lon_format,
                   uint32_t altitude_format, uint32_t source = 0) {
    Message m(88, kVersion, 0xF0000054, 5);
    m.put(16, request_id).put(20, min_lat).put(28, min_lon).put(36, min_alt).put(44, max_lat).put(52, max_lon);
    m.put(60, max_alt).put(68, width).put(72, height).put(76, lat_lon_format).put(80, altitude_format).put(84, source);
    return m;
}
Message ground_around(uint32_t request_id, uint32_t object_id, double off_lat, double off_lon, double off_alt,
                      uint32_t width, uint32_t height, uint32_t lat_lon_format, uint32_t altitude_format,
                      uint32_t period, uint32_t flags) {
    Message m(88, kVersion, 0xF0000055, 6);
    m.put(16, request_id).put(20, object_id).put(24, off_lat).put(32, off_lon).put(40, off_alt);
    m.put(48, width).put(52, height).put(56, lat_lon_format).put(60, altitude_format).put(64, uint32_t(0));
    m.put(68, period).put(72, flags).put(76, uint32_t(0)).put(80, uint32_t(0)).put(84, uint32_t(0));
    return m;
}
double f64(const Sent& s, size_t offset) {
    double v;
    std::memcpy(&v, s.bytes.data() + offset, 8);
    return v;
}
// Point i's latitude, longitude and elevation.
double point_lat(const Sent& s, int i) { return f64(s, 36 + 68 * i + 4); }
double point_lon(const Sent& s, int i) { return f64(s, 36 + 68 * i + 12); }
double point_elevation(const Sent& s, int i) { return f64(s, 36 + 68 * i + 20); }

// The longitude of a grid point: the east step is measured at the middle latitude and walked at the row's.
double expected_lon(double lon1, double step_degrees, int column, double mid_lat, double row_lat) {
    constexpr double k = 0.017453292519943295;
    return lon1 + column * step_degrees * std::cos(mid_lat * k) / std::cos(row_lat * k);
}

LATLONALT position_degrees(double lat, double lon, double alt_m) {
    return CLatLonAlt(lat * 0.017453292519943295, lon * 0.017453292519943295, alt_m).GetLatLonAlt48();
}

class GroundInfoTest : public requests_test::RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        standin_aircraft_object_reset();
        standin_aircraft_containers_reset();
        standin_graphics3d_set_ground(120.0, 1);
        open(1, 1);
    }
    static std::vector<Sent> replies() { return sent(1, REPLY_GROUND_INFO); }
};

TEST_F(GroundInfoTest, AGridOfAtMost100PointsIsAnswered) {
    dispatch(1, ground_box(1, 10, 20, 0, 11, 21, 0, 10, 10, 1, 0));
    ASSERT_EQ(1u, replies().size());
    const std::vector<Sent> all = replies();
    const Sent& r = all[0];
    EXPECT_EQ(36u + 68u * 100u, r.bytes.size());
    EXPECT_EQ((std::vector<uint32_t>{28, 1, 10, 10, 100, 0, 0}),
              (std::vector<uint32_t>{r.word(8), r.word(12), r.word(16), r.word(20), r.word(24), r.word(28),
                                     r.word(32)}));
    // Refused grids: too many points, a product that wraps in 32 bits (65536 x 65536 is 0),
    // and a zero dimension, which passes the product check and would loop over the other one.
    const std::pair<uint32_t, uint32_t> refused[] = {{11, 10}, {65536, 65536}, {0, 0xFFFFFFFF}, {0xFFFFFFFF, 0},
                                                     {0, 100000000}, {1, 0}, {0, 0}, {101, 1}, {1, 101}};
    for (const auto& [width, height] : refused) {
        for (bool around : {false, true}) {
            g.sent.clear();
            dispatch(1, around ? ground_around(3, 0, 1, 1, 0, width, height, 1, 0, PERIOD_VISUAL_FRAME, 0)
                               : ground_box(2, 10, 20, 0, 11, 21, 0, width, height, 1, 0));
            EXPECT_EQ((std::vector<std::string>{"31/-1"}), exceptions(1)) << width << " x " << height << around;
            EXPECT_TRUE(replies().empty());
        }
    }
    // A refused periodic request is not kept: later frames send nothing either.
    g.sent.clear();
    for (int i = 0; i < 3; ++i) chain_execute(kChainFrame, 0, nullptr);
    EXPECT_TRUE(g.sent.empty());
}

TEST_F(GroundInfoTest, TheGridRunsEastThenNorthFromTheFirstCorner) {
    dispatch(1, ground_box(1, 10, 20, 0, 11, 22, 500, 3, 2, 1, 1));
    ASSERT_EQ(1u, replies().size());
    const std::vector<Sent> all = replies();
    const Sent& r = all[0];
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const double lat = i < 3 ? 10 : 11;
        EXPECT_EQ(1u, r.word(36 + 68 * i));
        EXPECT_NEAR(lat, point_lat(r, i), 1e-6);
        EXPECT_NEAR(expected_lon(20, 1, i % 3, 10.5, lat), point_lon(r, i), 1e-6);
        EXPECT_NEAR(120.0 * 3.280839895013123, point_elevation(r, i), 1e-9);  // feet
    }
    // A single point samples the first corner.
    g.sent.clear();
    dispatch(1, ground_box(2, 10, 20, 0, 11, 22, 500, 1, 1, 1, 0));
    const std::vector<Sent> single = replies();
    ASSERT_EQ(1u, single.size());
    EXPECT_EQ(36u + 68u, single[0].bytes.size());
    EXPECT_NEAR(10, point_lat(single[0], 0), 1e-9);
    EXPECT_NEAR(20, point_lon(single[0], 0), 1e-9);
    EXPECT_EQ(120.0, point_elevation(single[0], 0));
}

TEST_F(GroundInfoTest, AMissingPointMarksTheReply) {
    standin_graphics3d_set_ground(0, 0);
    dispatch(1, ground_box(1, 10, 20, 0, 11, 21, 0, 2, 1, 1, 0));
    ASSERT_EQ(1u, replies().size());
    const std::vector<Sent> all = replies();
    const Sent& r = all[0];
    EXPECT_EQ(1u, r.word(32));
    EXPECT_EQ(0u, r.word(36));
    EXPECT_EQ(0.0, point_lat(r, 0));  // the rest of a missing point stays zero
}

TEST_F(GroundInfoTest, AroundAnObjectTheChangedOnlyFlagWaitsForAMoveOrAMissingPoint) {
    const LATLONALT here = position_degrees(45, 7, 300);
    standin_aircraft_object_set_current_position(&here);
    dispatch(1, ground_around(1, 0, 0.5, 0.5, 10, 2, 2, 1, 0, PERIOD_VISUAL_FRAME, 1));
    ASSERT_EQ(1u, replies().size());  // the first answer comes at once
    const std::vector<Sent> all = replies();
    const Sent& first = all[0];
    EXPECT_NEAR(44.5, point_lat(first, 0), 1e-6);
    EXPECT_NEAR(6.5, point_lon(first, 0), 1e-6);
    EXPECT_NEAR(45.5, point_lat(first, 3), 1e-6);
    EXPECT_NEAR(expected_lon(6.5, 1, 1, 45, 45.5), point_lon(first, 3), 1e-6);
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(1u, replies().size());  // not moved
    const LATLONALT there = position_degrees(46, 7, 300);
    standin_aircraft_object_set_current_position(&there);
    standin_graphics3d_set_ground(0, 0);
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(2u, replies().size());  // moved; a point is missing
    standin_graphics3d_set_ground(50, 1);
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(3u, replies().size());  // the reply with a missing point kept the old position
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(3u, replies().size());
    EXPECT_TRUE(exceptions(1).empty());
}

TEST_F(GroundInfoTest, PeriodOnceAroundAnObjectAnswersTwiceAndAMissingObjectIsReported) {
    dispatch(1, ground_around(1, 0, 100, 100, 0, 1, 1, 2, 0, PERIOD_ONCE, 0));
    EXPECT_EQ(2u, replies().size());
    g.sent.clear();
    dispatch(1, ground_around(2, 77, 100, 100, 0, 1, 1, 2, 0, PERIOD_ONCE, 0));
    EXPECT_EQ((std::vector<std::string>{"3/3", "3/3"}), exceptions(1));
}

}  // namespace
