// The dynamic weather's steps on an observation's groups, at the rate set, and what an object's ambient
// variables read of an observation, over the global observation (far from every station).
#include <string>

#include "standins/weather/test_support/weather_fixture.hxx"

namespace {

constexpr double kOpenSea[2] = {-40.0, -150.0};  // no station within reach

class DynamicWeather : public WeatherModuleTest {};

TEST_F(DynamicWeather, EachStepVeersTheWindAndMovesThePressureAtTheRateSet) {
    const struct {
        const char* metar;
        DWORD rate, frames;
        const char* after;
    } cases[] = {
        {"GLOB 181200Z 35510KT 9999 FEW030 15/08 Q1013", 5, 60, "GLOB 181200Z 00510KT 9999 FEW030 15/08 Q1012"},
        {"GLOB 181200Z 35010G25KT 9999 15/08 Q1013", 5, 59, "GLOB 181200Z 35010G25KT 9999 15/08 Q1013"},
        {"GLOB 181200Z 35010G25KT 9999 15/08 Q1013", 5, 60, "GLOB 181200Z 36010G25KT 9999 15/08 Q1012"},
        {"GLOB 181200Z VRB03KT CAVOK M02/M05 A2992", 5, 120, "GLOB 181200Z VRB03KT CAVOK M02/M05 A2986"},
        {"GLOB 181200Z 27004MPS 9999 Q1013 Q1020", 100, 60, "GLOB 181200Z 28004MPS 9999 Q1012 Q1020"},
        {"GLOB 181200Z 27010KT 9999 Q1013", 1, 299, "GLOB 181200Z 27010KT 9999 Q1013"},
        {"GLOB 181200Z 27010KT 9999 Q1013", 1, 300, "GLOB 181200Z 28010KT 9999 Q1012"},
        {"GLOB 181200Z 27010KT 9999 Q1013", 0, 3000, "GLOB 181200Z 27010KT 9999 Q1013"},
        {"GLOB NIL", 5, 60, "GLOB NIL"},
        // A whole cycle of the pressure: 24 steps, falling 6, rising 12, falling 6; the wind round and on.
        {"GLOB 181200Z 27010KT 9999 Q1013", 5, 24 * 60, "GLOB 181200Z 15010KT 9999 Q1013"},
        {"GLOB 181200Z 27010KT 9999 Q1013", 5, 6 * 60, "GLOB 181200Z 33010KT 9999 Q1007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.metar) + " at rate " + std::to_string(c.rate) + ", " + std::to_string(c.frames) +
                     " frames");
        standin_weather_reset();
        standin_weather_set_global_metar(c.metar);
        SetDynamicWeather(c.rate);
        standin_simscheduler_run_frames(c.frames);
        EXPECT_EQ(c.after, global_metar());
        DWORD rate = 0;
        EXPECT_EQ(c.frames * (c.rate < 5 ? c.rate : 5) / 300, standin_weather_dynamic_steps(&rate));
        EXPECT_EQ(c.rate < 5 ? c.rate : 5, rate);
    }
}

TEST_F(DynamicWeather, TheAmbientWeatherIsWhatTheObservationSays) {
    const struct {
        const char* metar;
        STANDIN_AMBIENT want;
    } cases[] = {
        {"GLOB 181200Z 24012G20KT 6000 SCT035 14/08 Q1018", {240, 12, 6000, 14, 1018}},
        {"GLOB 181200Z 09005MPS 3SM 10/M01 A2992", {90, 5 * 3600.0 / 1852, 3 * 1609.344, 10, 29.92 * 33.86388666666671}},
        {"GLOB 181200Z VRB02KT CAVOK M12/M15 Q0987", {0, 2, 10000, -12, 987}},
        {"GLOB 181200Z 9999", {0, 0, 10000, 15, 1013.25}},
        {"GLOB", {0, 0, 10000, 15, 1013.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metar);
        standin_weather_set_global_metar(c.metar);
        STANDIN_AMBIENT got{};
        ASSERT_TRUE(standin_weather_ambient(kOpenSea[0], kOpenSea[1], &got));
        EXPECT_DOUBLE_EQ(c.want.wind_direction_degrees, got.wind_direction_degrees);
        EXPECT_DOUBLE_EQ(c.want.wind_knots, got.wind_knots);
        EXPECT_DOUBLE_EQ(c.want.visibility_metres, got.visibility_metres);
        EXPECT_DOUBLE_EQ(c.want.temperature_celsius, got.temperature_celsius);
        EXPECT_DOUBLE_EQ(c.want.sea_level_millibars, got.sea_level_millibars);
    }
}

}  // namespace
