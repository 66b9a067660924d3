#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "standins/content/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "standins/weather/control.h"
#include "velalink/services/test_support/service_fixture.hxx"
#include "velalink/services/weather/weather.hxx"

namespace {

using namespace service_test;

constexpr uint32_t kInterpolated = 0xF0000019, kAtStation = 0xF000001A, kNearest = 0xF000001B,
                   kCreateStation = 0xF000001C, kRemoveStation = 0xF000001D, kSetObservation = 0xF000001E,
                   kModeServer = 0xF000001F, kModeTheme = 0xF0000020, kModeGlobal = 0xF0000021,
                   kModeCustom = 0xF0000022, kCloudState = 0xF0000024;

// A module's calls, in order.
std::vector<std::string> module_calls(const char* module) {
    const auto calls = standin::read_texts(standin_log_count, standin_log_get);
    const auto modules = standin::read_texts(standin_log_count, standin_log_module_get);
    std::vector<std::string> out;
    for (size_t i = 0; i < calls.size() && i < modules.size(); ++i)
        if (modules[i] == module) out.push_back(calls[i]);
    return out;
}
std::vector<std::string> weather_calls() { return module_calls("weather"); }

std::string metar_of(const Sent& s) { return std::string(reinterpret_cast<const char*>(s.bytes.data() + 16)); }

class WeatherTest : public ServiceTest {
protected:
    void SetUp() override {
        SetUpFamily(velalink::weather::fill);
        standin_weather_reset();
        standin_content_reset();
        standin_log_clear();
        open_session(1);
    }
    void TearDown() override {
        ServiceTest::TearDown();
        standin_weather_reset();
        standin_content_reset();
    }
    static Message create_station(const std::string& icao, float lat, float lon, float alt = 100) {
        Message m = request(293, kCreateStation);
        m.put(16, 3u).text(20, icao).text(25, "Station " + icao);
        m.put(281, lat).put(285, lon).put(289, alt);
        return m;
    }
    static Message at_station(const std::string& icao, uint32_t request_id = 31) {
        return request(25, kAtStation).put(16, request_id).text(20, icao);
    }
    static Message remove_station(const std::string& icao) { return request(25, kRemoveStation).text(20, icao); }
    static Message set_observation(const std::string& metar, uint32_t seconds) {
        Message m = request(static_cast<uint32_t>(20 + metar.size() + 1), kSetObservation);
        return m.put(16, seconds).text(20, metar);
    }
    static Message theme(const std::string& name) { return request(272, kModeTheme).text(16, name); }
};

TEST_F(WeatherTest, ObservationReplyIsCutToTheTextInWholeWords) {
    dispatch(1, create_station("KSEA", 47.4f, -122.3f));
    const std::string long_text(1999, 'M');
    for (const std::string& metar : {std::string("KSEA1"), std::string("KSEA 123"), std::string("KSEA 12"), long_text}) {
        SCOPED_TRACE(metar.size());
        ASSERT_TRUE(standin_weather_set_station_metar("KSEA", metar.c_str()));
        g.sent.clear();
        dispatch(1, at_station("KSEA", 77));
        ASSERT_EQ(1u, replies().size());
        const Sent s = replies()[0];
        const size_t length = metar.size();
        EXPECT_EQ(20 + (length & ~size_t{3}), s.bytes.size());
        EXPECT_EQ(s.bytes.size(), s.word(0));
        EXPECT_EQ(10u, s.word(8));
        EXPECT_EQ(77u, s.word(12));
        EXPECT_EQ(metar, metar_of(s));
        for (size_t i = 16 + length; i < s.bytes.size(); ++i) EXPECT_EQ(0, s.bytes[i]) << i;
    }
    // A text that does not fit the reply is not sent, and nothing is refused either.
    ASSERT_TRUE(standin_weather_set_station_metar("KSEA", std::string(2000, 'M').c_str()));
    g.sent.clear();
    dispatch(1, at_station("KSEA"));
    EXPECT_TRUE(g.sent.empty());
}

TEST_F(WeatherTest, StationObservationFallsBackToTheGlobalOneForGlob) {
    dispatch(1, at_station("glob"));
    dispatch(1, at_station("GLO"));
    dispatch(1, at_station("EGLL"));
    ASSERT_EQ(1u, replies().size());
    EXPECT_EQ("GLOB 181200Z 27010KT 9999 FEW030 15/08 Q1013", metar_of(replies()[0]));
    EXPECT_EQ((std::vector<std::string>{"15/7/2", "15/7/2"}), exceptions());
    // A station of that name answers for itself.
    dispatch(1, create_station("GLOB", 10, 10));
    standin_weather_set_station_metar("GLOB", "GLOB 999");
    g.sent.clear();
    dispatch(1, at_station("glob"));
    ASSERT_EQ(1u, replies().size());
    EXPECT_EQ("GLOB 999", metar_of(replies()[0]));
}

TEST_F(WeatherTest, NearestStationTakesWesternLongitudesRoundTheWorld) {
    const auto nearest = [](float lat, float lon) {
        return request(28, kNearest).put(16, 5u).put(20, lat).put(24, lon);
    };
    dispatch(1, nearest(47, -122));  // no station at all
    dispatch(1, create_station("KSEA", 47.4f, -122.3f));
    dispatch(1, create_station("EGLL", 51.5f, -0.5f));
    dispatch(1, nearest(91, 0));
    dispatch(1, nearest(0, -180.5f));
    dispatch(1, nearest(NAN, 0));
    EXPECT_EQ(std::vector<std::string>(4, "15/7/-1"), exceptions());
    EXPECT_TRUE(replies().empty());
    dispatch(1, nearest(47, -122));
    dispatch(1, nearest(50, 1));
    ASSERT_EQ(2u, replies().size());
    EXPECT_EQ(0, metar_of(replies()[0]).rfind("KSEA ", 0));
    EXPECT_EQ(0, metar_of(replies()[1]).rfind("EGLL ", 0));
    const auto calls = weather_calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "GetNearestStation(47, 238) = 0"));
}

TEST_F(WeatherTest, InterpolatedObservationAtAPosition) {
    dispatch(1, request(32, kInterpolated).put(16, 8u).put(20, 45.0f).put(24, -90.0f).put(28, 1000.0f));
    ASSERT_EQ(1u, replies().size());
    EXPECT_EQ(8u, replies()[0].word(12));
    EXPECT_EQ(0, metar_of(replies()[0]).rfind("GLOB ", 0));
    // The position reached the module in its fixed-point form.
    EXPECT_EQ("Weather_conditions_at_lla_fixed_point(45.0000, 270.0000, 125) = \"GLOB 181200Z 27010KT 9999 FEW030 "
              "15/08 Q1013\"",
              weather_calls().at(0));
    standin_weather_fail_next_conditions();
    dispatch(1, request(32, kInterpolated).put(16, 9u));
    EXPECT_EQ(std::vector<std::string>{"15/7/-1"}, exceptions());
}

TEST_F(WeatherTest, CreateStationChecksItsFieldsAndRefusesADuplicate) {
    struct Case {
        const char* icao;
        float lat, lon, alt;
    };
    const Case refused[] = {{"KS", 0, 0, 0},       {"KSEAX", 0, 0, 0}, {"KSEA", 91, 0, 0},   {"KSEA", 0, 180.5f, 0},
                            {"KSEA", 0, 0, -1501}, {"KSEA", 0, 0, 1e5f}, {"KSEA", NAN, 0, 0}};
    for (const Case& c : refused) {
        Message m = create_station("", c.lat, c.lon, c.alt);
        std::memcpy(m.bytes.data() + 20, c.icao, std::strlen(c.icao) < 5 ? std::strlen(c.icao) + 1 : 5);
        dispatch(1, m);
    }
    // "KSEAX" fills the field without a NUL: the unpacker refuses it (field 2); the rest answer 16.
    std::vector<std::string> expected(std::size(refused), "16/7/-1");
    expected[1] = "2/7/2";
    EXPECT_EQ(expected, exceptions());
    EXPECT_EQ(0, standin_weather_station_count());

    g.sent.clear();
    dispatch(1, create_station("KSEA", 47, -10, -1500));
    dispatch(1, create_station("ksea", 1, 1));
    dispatch(1, create_station("LOW", -90, 180, 99999));
    EXPECT_EQ(std::vector<std::string>{"16/7/-1"}, exceptions());
    EXPECT_EQ(2, standin_weather_station_count());
    const auto calls = weather_calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(),
                                     "Weather_CreateStation(KSEA, Station KSEA, 47, 350, -1500) = 0"));
    EXPECT_TRUE(replies().empty());
}

TEST_F(WeatherTest, StationsAreRemovedOnlyByTheirClientAndWithItsSession) {
    open_session(2);
    dispatch(1, create_station("KSEA", 47, -122));
    dispatch(1, create_station("KBFI", 47, -122));
    dispatch(2, create_station("EGLL", 51, 0));
    dispatch(2, remove_station("KSEA"));
    dispatch(1, remove_station(""));
    dispatch(1, remove_station("ksea"));  // compared case-sensitively
    EXPECT_EQ(std::vector<std::string>(3, "17/7/-1"), exceptions());
    EXPECT_EQ(3, standin_weather_station_count());
    dispatch(1, remove_station("KSEA"));
    dispatch(1, remove_station("KSEA"));
    EXPECT_EQ(4u, exceptions().size());
    EXPECT_EQ(2, standin_weather_station_count());

    standin_log_clear();
    close_session(1);
    EXPECT_EQ(std::vector<std::string>{"Weather_RemoveStation(KBFI)"}, weather_calls());
    EXPECT_EQ(1, standin_weather_station_count());
    close_session(2);
    EXPECT_EQ(0, standin_weather_station_count());
}

TEST_F(WeatherTest, SetObservationMovesTheWeatherOrRefusesTheText) {
    dispatch(1, create_station("KSEA", 47, -122));
    dispatch(1, set_observation("KSEA 181300Z 18005KT 5000 BR OVC008 10/09 Q1008", 120));
    EXPECT_TRUE(exceptions().empty());
    char target[128];
    DWORD seconds = 0;
    standin_weather_target(target, sizeof target, &seconds);
    EXPECT_EQ("KSEA 181300Z 18005KT 5000 BR OVC008 10/09 Q1008", std::string(target));
    EXPECT_EQ(120u, seconds);
    dispatch(1, set_observation("not a metar", 10));       // unreadable
    dispatch(1, set_observation("EGLL 181300Z 00000KT", 10));  // readable, but no such station
    EXPECT_EQ(std::vector<std::string>(2, "14/7/-1"), exceptions());
    // The text must end inside the message.
    Message unterminated = request(24, kSetObservation).text(20, "KSE");
    unterminated.bytes[23] = 'A';
    dispatch(1, unterminated);
    EXPECT_EQ("2/7/2", exceptions().back());
}

TEST_F(WeatherTest, ModeChangesCallTheModuleInItsOrder) {
    dispatch(1, request(24, kModeServer));
    EXPECT_EQ(std::vector<std::string>{"1/7/-1"}, exceptions());
    dispatch(1, request(16, kModeGlobal));
    dispatch(1, request(16, kModeCustom));
    EXPECT_EQ((std::vector<std::string>{"Weather_DoPreChange(1)", "Weather_SetWeatherType(4)", "Weather_DoPostChange(1)",
                                        "Weather_Load()", "Weather_DoPreChange(1)", "Weather_SetWeatherType(2)",
                                        "Weather_DoPostChange(1)", "Weather_Load()"}),
              weather_calls());
    EXPECT_EQ(WEATHER_TYPE_CUSTOM, standin_weather_type());

    standin_log_clear();
    dispatch(1, theme(""));
    EXPECT_EQ((std::vector<std::string>{"Weather_DoPreChange(4)", "Weather_SetWeatherType(0)",
                                        "Weather_LoadTheme(null) = 0", "Weather_ProcessTheme() default",
                                        "Weather_DoPostChange(4)", "Weather_Load()"}),
              weather_calls());
    EXPECT_EQ(1u, exceptions().size());
}

TEST_F(WeatherTest, ThemeIsFoundByNameInTheThemeFolders) {
    const std::string folder = test_support::make_temp_dir("themes");
    ASSERT_TRUE(test_support::write_file(folder + "Storm.wtb", "[Theme]\r\n"));
    standin_content_add_folder(CONTENT_LIST_WEATHER_THEMES, folder.substr(0, folder.size() - 1).c_str());
    dispatch(1, theme("Storm"));
    EXPECT_TRUE(exceptions().empty());
    const std::string path = folder + "Storm.wtb";
    EXPECT_EQ((std::vector<std::string>{"Weather_DoPreChange(4)", "Weather_SetWeatherType(0)",
                                        "Weather_LoadTheme(60, \"" + path + "\") = 0", "Weather_DoPostChange(4)"}),
              weather_calls());

    // Unknown, and a name reaching outside the folders: refused, no theme left loaded.
    for (const char* name : {"Calm", "..\\themes\\Storm"}) {
        standin_log_clear();
        dispatch(1, theme(name));
        EXPECT_EQ((std::vector<std::string>{"Weather_DoPreChange(4)", "Weather_SetWeatherType(0)",
                                            "Weather_LoadTheme(null) = 0", "Weather_DoPostChange(4)"}),
                  weather_calls());
    }
    EXPECT_EQ(std::vector<std::string>(2, "1/7/1"), exceptions());
    char loaded[8] = "x";
    standin_weather_theme(loaded, sizeof loaded);
    EXPECT_EQ("", std::string(loaded));
}

TEST_F(WeatherTest, AThemeNameThatIsAPathNeverReachesTheContentModule) {
    const std::string folder = test_support::make_temp_dir("themes");
    ASSERT_TRUE(test_support::write_file(folder + "Storm.wtb", "[Theme]\r\n"));
    standin_content_add_folder(CONTENT_LIST_WEATHER_THEMES, folder.substr(0, folder.size() - 1).c_str());
    const std::string outside = folder + "Storm";  // a whole path to a theme that exists
    for (const std::string& name : {std::string("..\\themes\\Storm"), std::string("sub/Storm"), std::string("C:Storm"),
                                    std::string("Storm.."), outside}) {
        SCOPED_TRACE(name);
        standin_log_clear();
        g.sent.clear();
        dispatch(1, theme(name));
        EXPECT_EQ(std::vector<std::string>{"1/7/1"}, exceptions());  // as for an unknown theme
        EXPECT_EQ((std::vector<std::string>{"Weather_DoPreChange(4)", "Weather_SetWeatherType(0)",
                                            "Weather_LoadTheme(null) = 0", "Weather_DoPostChange(4)"}),
                  weather_calls());
        EXPECT_EQ(std::vector<std::string>{"GetContentList(5)"}, module_calls("content"));  // never asked to find it
    }
    standin_log_clear();
    dispatch(1, theme("Storm"));  // the plain name still finds it
    EXPECT_EQ((std::vector<std::string>{"GetContentList(5)", "Find(Storm) = 1"}), module_calls("content"));
}

TEST_F(WeatherTest, CloudStateCarriesTheModulesGrid) {
    const auto cloud = [](float min_lat, float max_lat) {
        return request(48, kCloudState).put(16, 12u).put(20, min_lat).put(24, -1.0f).put(28, 0.0f)
            .put(32, max_lat).put(36, 1.0f).put(40, 3000.0f).put(44, 0xFFu);
    };
    dispatch(1, cloud(10, 11));
    ASSERT_EQ(1u, replies().size());
    const Sent s = replies()[0];
    EXPECT_EQ(4116u, s.bytes.size());
    EXPECT_EQ(11u, s.word(8));
    EXPECT_EQ(12u, s.word(12));
    EXPECT_EQ(4096u, s.word(16));
    WEATHER_CLOUDSTATE state{10, -1, 0, 11, 1, 3000, {}};
    ASSERT_EQ(0, Weather_GetCloudState(&state));
    EXPECT_EQ(0, std::memcmp(state.grid, s.bytes.data() + 20, 4096));
    dispatch(1, cloud(11, 10));  // the module refuses an empty region
    EXPECT_EQ(std::vector<std::string>{"1/7/-1"}, exceptions());
}

}  // namespace

namespace {

using namespace service_test;

class WeatherTraceTest : public ServiceTest {
protected:
    void SetUp() override {
        SetUpFamily(velalink::weather::fill);
        standin_weather_reset();
        open_session(3);
    }
    void TearDown() override {
        ServiceTest::TearDown();
        standin_weather_reset();
    }
};

TEST_F(WeatherTraceTest, SentObservationIsTracedAsPlainText) {
    standin_weather_set_global_metar("GLOB %s%n %d");  // never a format
    velalink::trace_level = velalink::TRACE_LEVEL_VERBOSE;
    dispatch(3, Message(25, kVersion, 0xF000001A, 7).put(16, 41u).text(20, "GLOB"));
    dispatch(3, Message(48, kVersion, 0xF0000024, 8).put(16, 42u).put(32, 1.0f).put(36, 1.0f).put(40, 1.0f));
    velalink::trace_level = velalink::TRACE_LEVEL_OFF;
    ASSERT_EQ(2u, replies().size());
    // Sent-message lines of the session's connection.
    for (const char* text : {"[3] WeatherObservation: RequestID=41  szMetar=\"GLOB %s%n %d\"", "[3] CloudState: RequestID=42"})
        EXPECT_EQ(0u, trace_line(text).rfind("< ", 0)) << g.trace;
}

}  // namespace
