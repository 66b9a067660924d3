// The lift of the thermals alive: within each one's radius and between its altitude and its top, strongest at
// its centre; gone with the thermal.
#include <cmath>

#include "modules/graphics3d.h"
#include "standins/weather/test_support/weather_fixture.hxx"

namespace {

class Thermals : public WeatherModuleTest {
protected:
    // A thermal at the place (degrees, metres) of the radius and height (metres) and core rate (metres a second).
    static ISimSystemObject* make(double latitude, double longitude, double metres, float radius, float height,
                                  float rate) {
        const auto fixed = [](double v) { return static_cast<LONGLONG>(std::llround(v)) << 16; };
        ThermalSpec spec{};
        spec.position = {fixed(latitude * 111130.55555555556 * 65536.0),
                         fixed(longitude * 11930464.711111112 * 65536.0), fixed(metres * 65536.0)};
        spec.radius = radius, spec.height = height, spec.core_rate = rate, spec.sink_rate = -rate;
        return create_thermal(&spec);
    }
};

TEST_F(Thermals, LiftRisesInsideAThermalsColumnAndEndsWithIt) {
    ISimSystemObject* thermal = make(52.0, -1.0, 500.0, 1000.0f, 2000.0f, 4.0f);
    ASSERT_NE(nullptr, thermal);
    const double metre = 1.0 / 111195.0;  // of latitude, in degrees
    const struct {
        const char* where;
        double latitude, altitude, lift;
    } cases[] = {
        {"at its centre", 52.0, 1000.0, 4.0},
        {"half way out", 52.0 + 500.0 * metre, 1000.0, 3.0},  // 4 x (1 - 0.5^2)
        {"at its base", 52.0, 500.0, 4.0},
        {"at its top", 52.0, 2500.0, 4.0},
        {"below its base", 52.0, 499.0, 0.0},
        {"above its top", 52.0, 2501.0, 0.0},
        {"beyond its radius", 52.0 + 1001.0 * metre, 1000.0, 0.0},
        {"not a place", NAN, 1000.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_NEAR(c.lift, standin_weather_lift(c.latitude, -1.0, c.altitude), 0.01);
    }
    // Two together add up, to a bound.
    ISimSystemObject* strong = make(52.0, -1.0, 0.0, 1000.0f, 5000.0f, 900.0f);
    ASSERT_NE(nullptr, strong);
    EXPECT_EQ(STANDIN_WEATHER_MOST_LIFT, standin_weather_lift(52.0, -1.0, 1000.0));
    IWorld* world = scenedb_get_world();
    world->RemoveObject(strong);
    EXPECT_NEAR(4.0, standin_weather_lift(52.0, -1.0, 1000.0), 0.01);
    world->RemoveObject(thermal);
    EXPECT_EQ(0.0, standin_weather_lift(52.0, -1.0, 1000.0));
}

}  // namespace
