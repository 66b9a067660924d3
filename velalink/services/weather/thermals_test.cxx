#include <winsock2.h>  // before windows.h, which the stand-ins bring

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/graphics3d.h"
#include "modules/utility.h"
#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/weather/control.h"
#include "velalink/services/test_support/flight_unload_event.hxx"
#include "velalink/services/test_support/service_fixture.hxx"
#include "velalink/services/weather/thermals.hxx"
#include "velalink/services/weather/weather.hxx"

namespace {

using namespace service_test;

constexpr uint32_t kCreateThermal = 0xF0000025, kRemoveThermal = 0xF0000026;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The request's fields from lat (offset 20) to sinkTransitionSize (offset 68).
enum Field { LAT, LON, ALT, RADIUS, HEIGHT, CORE_RATE, CORE_TURB, SINK_RATE, SINK_TURB, CORE_SIZE, CORE_TRANS,
             SINK_LAYER, SINK_TRANS, FIELDS };
struct Thermal {
    float v[FIELDS] = {47.5f, -122.25f, 300, 500, 2000, 3, 1, -2, 0.5f, 100, 50, 200, 25};
    Thermal& with(Field f, float value) {
        v[f] = value;
        return *this;
    }
};

Message create(const Thermal& t, uint32_t request_id = 44) {
    Message m(72, kVersion, kCreateThermal, 7);
    m.put(16, request_id);
    for (int i = 0; i < FIELDS; ++i) m.put(20 + 4 * i, t.v[i]);
    return m;
}
Message remove(uint32_t object_id) { return Message(20, kVersion, kRemoveThermal, 7).put(16, object_id); }

class ThermalsTest : public ServiceTest {
protected:
    void SetUp() override {
        SetUpFamily(velalink::weather::fill);
        standin_weather_reset();
        standin_weather_set_create_thermal_fails(0);
        standin_graphics3d_set_world_present(1);
        open_session(1);
        open_session(2);
    }
    void TearDown() override {
        ServiceTest::TearDown();  // the sessions go, and their thermals with them
        standin_weather_reset();
    }
    // The object ids of the AssignedObjectID replies, in order.
    static std::vector<uint32_t> assigned(uint32_t connection) {
        std::vector<uint32_t> out;
        for (const Sent& s : replies())
            if (s.connection == int32_t(connection) && s.word(8) == 12) out.push_back(s.word(16));
        return out;
    }
};

TEST_F(ThermalsTest, TheChecksRefuseEachValueOutOfRangeInTheirOrder) {
    struct Case {
        const char* what;
        Thermal thermal;
        int index;  // 0: accepted
    };
    const Case cases[] = {
        {"all within", Thermal{}, 0},
        {"rates at their limits", Thermal{}.with(CORE_RATE, -1000).with(SINK_RATE, 1000), 0},
        {"alt 0, radius 0 and 100000", Thermal{}.with(ALT, 0).with(RADIUS, 100000), 0},
        {"lat 91", Thermal{}.with(LAT, 91), -1},
        {"lon -180.5", Thermal{}.with(LON, -180.5f), -1},
        {"alt -1", Thermal{}.with(ALT, -1), -1},
        {"lat NaN", Thermal{}.with(LAT, kNaN), -1},
        {"alt NaN", Thermal{}.with(ALT, kNaN), -1},
        {"radius 100001", Thermal{}.with(RADIUS, 100001), 5},
        {"radius -1", Thermal{}.with(RADIUS, -1), 5},
        {"radius NaN", Thermal{}.with(RADIUS, kNaN), 5},
        {"height NaN", Thermal{}.with(HEIGHT, kNaN), 6},
        {"coreSize -1", Thermal{}.with(CORE_SIZE, -1), 11},
        {"coreTransitionSize NaN", Thermal{}.with(CORE_TRANS, kNaN), 12},
        {"sinkLayerSize -1", Thermal{}.with(SINK_LAYER, -1), 13},
        {"sinkTransitionSize -1", Thermal{}.with(SINK_TRANS, -1), 14},
        {"coreTurbulence -1", Thermal{}.with(CORE_TURB, -1), 8},
        {"sinkTurbulence -1", Thermal{}.with(SINK_TURB, -1), 10},
        {"coreRate -1000.5", Thermal{}.with(CORE_RATE, -1000.5f), 7},
        {"coreRate NaN", Thermal{}.with(CORE_RATE, kNaN), 7},
        {"sinkRate 1001", Thermal{}.with(SINK_RATE, 1001), 9},
        {"coreTurbulence 1001", Thermal{}.with(CORE_TURB, 1001), 8},
        {"sinkTurbulence NaN", Thermal{}.with(SINK_TURB, kNaN), 10},
        // Order: position before radius, radius before height, sizes before turbulence, turbulence before rates.
        {"alt and radius", Thermal{}.with(ALT, -5).with(RADIUS, -5), -1},
        {"radius and height", Thermal{}.with(RADIUS, 200000).with(HEIGHT, -1), 5},
        {"sinkTransitionSize and coreTurbulence", Thermal{}.with(SINK_TRANS, -1).with(CORE_TURB, -1), 14},
        {"sinkTurbulence and coreRate", Thermal{}.with(SINK_TURB, -1).with(CORE_RATE, 5000), 10},
        {"sinkRate and coreTurbulence 1001", Thermal{}.with(SINK_RATE, -2000).with(CORE_TURB, 1001), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.sent.clear();
        const int before = standin_weather_thermal_count();
        dispatch(1, create(c.thermal));
        if (c.index == 0) {
            EXPECT_TRUE(exceptions().empty());
            EXPECT_EQ(1u, assigned(1).size());
            EXPECT_EQ(before + 1, standin_weather_thermal_count());
        } else {
            EXPECT_EQ(std::vector<std::string>{"20/7/" + std::to_string(c.index)}, exceptions());
            EXPECT_TRUE(replies().empty());
            EXPECT_EQ(before, standin_weather_thermal_count());
        }
    }
}

TEST_F(ThermalsTest, TheModuleGetsTheThermalRecordAndTheClientItsObjectId) {
    dispatch(1, create(Thermal{}, 61));
    const std::vector<Sent> sent = replies();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{20, 12, 61}), (std::vector<uint32_t>{sent[0].word(0), sent[0].word(8),
                                                                          sent[0].word(12)}));
    IWorld* world = scenedb_get_world();
    ASSERT_NE(nullptr, world->FindObject(sent[0].word(16)));
    ThermalSpec spec{};
    ASSERT_TRUE(standin_weather_last_thermal(&spec));
    LATLONALT expected{};
    LLAFloattoLLA(47.5f, -122.25f, 300, &expected);
    EXPECT_EQ(expected.lat, spec.position.lat);
    EXPECT_EQ(expected.lon, spec.position.lon);
    EXPECT_EQ(expected.alt, spec.position.alt);
    const Thermal sent_values;
    const float got[] = {spec.radius, spec.height, spec.core_rate, spec.core_turbulence, spec.sink_rate,
                         spec.sink_turbulence, spec.core_size, spec.core_transition_size, spec.sink_layer_size,
                         spec.sink_transition_size};
    for (int i = RADIUS; i < FIELDS; ++i) EXPECT_EQ(sent_values.v[i], got[i - RADIUS]) << i;

    standin_weather_set_create_thermal_fails(1);
    g.sent.clear();
    dispatch(1, create(Thermal{}));
    EXPECT_EQ(std::vector<std::string>{"22/7/-1"}, exceptions());
}

TEST_F(ThermalsTest, AClientRemovesOnlyItsOwnThermals) {
    dispatch(1, create(Thermal{}));
    dispatch(2, create(Thermal{}));
    const uint32_t mine = assigned(1).at(0), theirs = assigned(2).at(0);
    const int objects = standin_graphics3d_world_object_count();
    g.sent.clear();
    dispatch(1, remove(theirs));
    EXPECT_EQ(std::vector<std::string>{"25/7/1"}, exceptions());
    dispatch(1, remove(mine));
    EXPECT_EQ(objects - 1, standin_graphics3d_world_object_count());
    EXPECT_EQ(1, standin_weather_thermal_count());
    dispatch(1, remove(mine));  // gone from the world
    dispatch(1, remove(123456));
    EXPECT_EQ((std::vector<std::string>{"25/7/1", "3/7/-1", "3/7/-1"}), exceptions());
    // Without a world nothing is answered.
    standin_graphics3d_set_world_present(0);
    dispatch(2, remove(theirs));
    standin_graphics3d_set_world_present(1);
    EXPECT_EQ(3u, exceptions().size());
    EXPECT_EQ(1, standin_weather_thermal_count());
}

TEST_F(ThermalsTest, ThermalsGoWithTheirSessionAndWhenTheFlightUnloads) {
    FlightUnloadEvent unload;
    dispatch(1, create(Thermal{}));
    dispatch(1, create(Thermal{}));
    dispatch(2, create(Thermal{}));
    ASSERT_EQ(3, standin_weather_thermal_count());
    close_session(1);
    EXPECT_EQ(1, standin_weather_thermal_count());
    unload.fire();
    EXPECT_EQ(0, standin_weather_thermal_count());
    // The session stays and creates again.
    dispatch(2, create(Thermal{}));
    EXPECT_EQ(1, standin_weather_thermal_count());
}

}  // namespace
