// A change of the weather over the seconds given: the observation between what it said and its target, group by
// group, at each simulation frame; at once for 0 seconds; the dynamic weather's steps reaching the target too.
#include <string>

#include "standins/weather/test_support/weather_fixture.hxx"

namespace {

class WeatherChange : public WeatherModuleTest {
protected:
    // The global weather set to the METAR over the seconds, as WeatherSetObservation sets it.
    static void change_to(const char* metar, DWORD seconds) {
        WEATHER_OBSERVATION* target = ObsvFromMETAR(metar);
        ASSERT_NE(nullptr, target);
        ASSERT_EQ(0, Weather_UpdateObsvTarget(&target, seconds));
    }
};

TEST_F(WeatherChange, TheObservationGoesLinearlyToItsTargetOverTheSecondsFrames) {
    const char *kFrom = "GLOB 181200Z 35010KT 9999 FEW030 15/08 Q1013",
               *kTo = "GLOB 181200Z 03030KT 4000 BKN010 05/M02 Q0993";
    const char *kMiles = "GLOB 181200Z 27015KT 2SM 15/08 Q1013", *kCavok = "GLOB 181200Z VRB05KT CAVOK 15/08 Q1013";
    const struct {
        const char* from;
        const char* to;
        DWORD seconds, frames;
        const char* after;
    } cases[] = {
        // The wind the shorter way round (350 to 030 through north), visibility, temperature with its dew point
        // and pressure halfway; the cloud is the target's from the start.
        {kFrom, kTo, 2, 0, "GLOB 181200Z 35010KT 9999 BKN010 15/08 Q1013"},
        {kFrom, kTo, 2, 30, "GLOB 181200Z 01020KT 7000 BKN010 10/03 Q1003"},
        {kFrom, kTo, 2, 59, "GLOB 181200Z 02930KT 4100 BKN010 05/M02 Q0993"},
        {kFrom, kTo, 2, 60, "GLOB 181200Z 03030KT 4000 BKN010 05/M02 Q0993"},
        // Metres per second, CAVOK to statute miles, minus temperatures, inches of mercury; gusts the target's.
        {"GLOB 181200Z 09005MPS CAVOK 15/08 A2992", "GLOB 181200Z 27015G20MPS 2SM M05/M10 A3012", 1, 15,
         "GLOB 181200Z 18010G20MPS 4SM 05/00 A3002"},
        {kMiles, kCavok, 1, 15, "GLOB 181200Z VRB10KT 6609 15/08 Q1013"},
        {kMiles, kCavok, 1, 30, "GLOB 181200Z VRB05KT CAVOK 15/08 Q1013"},
        // What the target leaves out it reports at once.
        {"GLOB 181200Z 27010KT 9999 15/08 Q1013", "GLOB 181200Z 27030KT", 10, 150, "GLOB 181200Z 27020KT"},
        // 0 seconds: at once.
        {"GLOB 181200Z 27010KT 9999 15/08 Q1013", "GLOB 181200Z 09020KT 3000 05/01 Q0999", 0, 0,
         "GLOB 181200Z 09020KT 3000 05/01 Q0999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " over " + std::to_string(c.seconds) + " s, after " +
                     std::to_string(c.frames) + " frames");
        standin_weather_reset();
        standin_weather_set_global_metar(c.from);
        change_to(c.to, c.seconds);
        standin_simscheduler_run_frames(c.frames);
        EXPECT_EQ(c.after, global_metar());
        standin_simscheduler_run_frames(30 * c.seconds);
        EXPECT_EQ(c.to, global_metar());
    }
}

TEST_F(WeatherChange, ANewTargetStartsFromTheWeatherBetweenAndTheDynamicStepsReachTheTarget) {
    standin_weather_set_global_metar("GLOB 181200Z 27010KT 9999 15/08 Q1013");
    change_to("GLOB 181200Z 27030KT 9999 15/08 Q1013", 2);
    standin_simscheduler_run_frames(30);
    EXPECT_EQ("GLOB 181200Z 27020KT 9999 15/08 Q1013", global_metar());
    change_to("GLOB 181200Z 27000KT 9999 15/08 Q1013", 1);
    standin_simscheduler_run_frames(15);
    EXPECT_EQ("GLOB 181200Z 27010KT 9999 15/08 Q1013", global_metar());
    standin_simscheduler_run_frames(15);
    // Two steps at rate 5 (60 frames each) while a change takes 4 seconds: the target veered and fell twice.
    change_to("GLOB 181200Z 30010KT 9999 15/08 Q1010", 4);
    SetDynamicWeather(5);
    standin_simscheduler_run_frames(60);
    EXPECT_EQ("GLOB 181200Z 29505KT 9999 15/08 Q1011", global_metar());
    standin_simscheduler_run_frames(60);
    EXPECT_EQ("GLOB 181200Z 32010KT 9999 15/08 Q1008", global_metar());
}

TEST_F(WeatherChange, InTheGlobalModeTheGlobalWeatherHoldsAtEveryStation) {
    ASSERT_EQ(0, Weather_CreateStation("PWX1", "near", 10.0f, 20.0f, 0.0f));
    ASSERT_TRUE(standin_weather_set_station_metar("PWX1", "PWX1 181200Z 09015KT 4000 M05/M08 Q0990"));
    STANDIN_AMBIENT at{};
    ASSERT_TRUE(standin_weather_ambient(10.0, 20.0, &at));
    EXPECT_DOUBLE_EQ(990.0, at.sea_level_millibars);
    Weather_SetWeatherType(WEATHER_TYPE_GLOBAL);
    ASSERT_TRUE(standin_weather_ambient(10.0, 20.0, &at));
    EXPECT_DOUBLE_EQ(1013.0, at.sea_level_millibars);
    EXPECT_DOUBLE_EQ(270.0, at.wind_direction_degrees);
    Weather_SetWeatherType(WEATHER_TYPE_CUSTOM);
    ASSERT_TRUE(standin_weather_ambient(10.0, 20.0, &at));
    EXPECT_DOUBLE_EQ(990.0, at.sea_level_millibars);
}

}  // namespace
