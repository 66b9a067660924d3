// Datum accessors against the aircraft stand-in's simulated object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "modules/utility.h"
#include "standins/simscheduler/control.h"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/datadefs/test_support/datadefs_fixture.hxx"
#include "velalink/transport/server/client_versions.hxx"

namespace {

using namespace velalink;
using datadefs_test::AccessorsTest;
using datadefs_test::kProtocol;
using datadefs_test::module_log;
using datadefs_test::value_of;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr DWORD kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;

TEST_F(AccessorsTest, NumbersReadAsTheEntryTypeTruncatingTowardZero) {
    struct Case {
        double value;
        uint32_t type;
        int64_t as_integer;  // types 1 and 2
        double as_real;      // types 3 and 4
    } cases[] = {
        {3.9, DATUM_TYPE_INT32, 3, 0},      {-3.9, DATUM_TYPE_INT32, -3, 0},
        {-3.9, DATUM_TYPE_INT64, -3, 0},    {1e12, DATUM_TYPE_INT32, 2147483647, 0},  // stops at the range
        {1e12, DATUM_TYPE_INT64, 1000000000000LL, 0}, {NAN, DATUM_TYPE_INT32, 0, 0},
        {0.1, DATUM_TYPE_FLOAT32, 0, static_cast<double>(0.1f)}, {0.1, DATUM_TYPE_FLOAT64, 0, 0.1},
    };
    for (const Case& c : cases) {
        standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, c.value);
        DataDefinitionEntry* e = add("PLANE ALTITUDE", "feet", c.type);
        ASSERT_NE(nullptr, e);
        Bytes out;
        ASSERT_EQ(1, get(e, out)) << c.value;
        switch (c.type) {
            case DATUM_TYPE_INT32: EXPECT_EQ(c.as_integer, value_of<int32_t>(out)) << c.value; break;
            case DATUM_TYPE_INT64: EXPECT_EQ(c.as_integer, value_of<int64_t>(out)) << c.value; break;
            case DATUM_TYPE_FLOAT32: EXPECT_EQ(static_cast<float>(c.as_real), value_of<float>(out)); break;
            default: EXPECT_EQ(c.as_real, value_of<double>(out)); break;
        }
    }
    // A number read for a text type leaves the buffer alone and still succeeds.
    DataDefinitionEntry* text = add("PLANE ALTITUDE", "feet", DATUM_TYPE_STRING8);
    Bytes out;
    EXPECT_EQ(1, get(text, out));
    EXPECT_EQ(Bytes(8, 0xCC), out);
    // In units the object does not have, and without bytes, the read fails.
    EXPECT_EQ(0, get(add("PLANE ALTITUDE", "meters", DATUM_TYPE_FLOAT64), out));
}

TEST_F(AccessorsTest, ReadsFollowTheObjectFrameByFrame) {
    standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1000.0);
    standin_aircraft_object_set_motion(kAltitude, UNITS_FEET, 0, 2.5);
    DataDefinitionEntry* e = add("PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64);
    Bytes out;
    ASSERT_EQ(1, get(e, out));
    EXPECT_EQ(1000.0, value_of<double>(out));
    standin_aircraft_object_advance(4);
    ASSERT_EQ(1, get(e, out));
    EXPECT_EQ(1010.0, value_of<double>(out));
}

TEST_F(AccessorsTest, VariableTextReportsItsLengthRoundedDownToFourPlusFour) {
    DataDefinitionEntry* e = add("TITLE", "", DATUM_TYPE_STRINGV);
    ASSERT_NE(nullptr, e);
    for (const auto& [text, want] : std::vector<std::pair<std::string, int32_t>>{
             {"", 4}, {"abc", 4}, {"abcd", 8}, {"Cessn", 8}, {std::string(1023, 'x'), 1024}}) {
        standin_aircraft_object_define_bytes(STANDIN_SIMVAR_TITLE, 0, 1024, TRUE, text.c_str());
        int32_t size = -1;
        EXPECT_EQ(1, query(e, &size)) << text.size();
        EXPECT_EQ(want, size) << text.size();
    }
    // 1024 bytes without NUL: no size.
    const std::string full(1024, 'x');
    standin_aircraft_object_define_bytes(STANDIN_SIMVAR_TITLE, 0, 1024, FALSE, full.data());
    int32_t size = 0;
    EXPECT_EQ(0, query(e, &size));
    // A fixed-size entry answers its size without reading.
    DataDefinitionEntry* fixed = add("TITLE", "", DATUM_TYPE_STRING32);
    standin_log_clear();
    EXPECT_EQ(1, query(fixed, &size));
    EXPECT_EQ(32, size);
    EXPECT_EQ(Strings{}, module_log("aircraft"));
}

TEST_F(AccessorsTest, TriplesFallBackToPositionsAndFixedUnits) {
    // Latitude 0, longitude a quarter turn, 1000 m.
    const LATLONALT position{0, 0x4000000000000000LL, 1000LL << 32};
    standin_aircraft_object_set_position(STANDIN_SIMVAR_STRUCT_LATLONALT, &position);
    Bytes out;
    ASSERT_EQ(1, get(add("STRUCT LATLONALT", "", DATUM_TYPE_LATLONALT), out));
    const double* lla = reinterpret_cast<const double*>(out.data());
    EXPECT_DOUBLE_EQ(0.0, lla[0]);
    EXPECT_DOUBLE_EQ(90.0, lla[1]);
    EXPECT_DOUBLE_EQ(1000.0, lla[2]);
    EXPECT_EQ(0, get(add("STRUCT LATLONALT", "", DATUM_TYPE_FLOAT64), out));

    const double velocity[3] = {1.5, -2.5, 3.5};
    standin_aircraft_object_set_24(STANDIN_SIMVAR_VELOCITY_WORLD, UNITS_FEET_PER_SECOND, 0, velocity);
    ASSERT_EQ(1, get(add("VELOCITY WORLD", "ft/s", DATUM_TYPE_XYZ), out));
    EXPECT_EQ(0, std::memcmp(velocity, out.data(), 24));
    EXPECT_EQ(0, get(add("VELOCITY WORLD", "m/s", DATUM_TYPE_XYZ), out));  // in its own units only
    EXPECT_EQ(0, get(add("PLANE LATITUDE", "", DATUM_TYPE_XYZ), out));     // no triple behind it
}

TEST_F(AccessorsTest, SimulationVariablesAreWrittenByType) {
    const uint32_t rpm = add("GENERAL ENG RPM:2", "number", DATUM_TYPE_INT32)->datum_id;
    EXPECT_EQ(1, write(tagged(rpm, int32_t{2400})));
    EXPECT_EQ(2400.0, number(STANDIN_SIMVAR_GENERAL_ENG_RPM, UNITS_NUMBER, 2));
    EXPECT_EQ(1, set(add("PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT32), 1500.5f));
    EXPECT_EQ(1500.5, number(kAltitude, UNITS_FEET));

    // A text consumes its whole field: the datum after it is read where it lies.
    standin_aircraft_object_define_bytes(STANDIN_SIMVAR_TITLE, 0, 32, TRUE, nullptr);
    char title[32] = "Glider";
    std::vector<uint8_t> data = tagged(add("TITLE", "", DATUM_TYPE_STRING32), title);
    const std::vector<uint8_t> then = tagged(rpm, int32_t{2500});
    data.insert(data.end(), then.begin(), then.end());
    EXPECT_EQ(1, write(data));
    char back[32] = {};
    standin_aircraft_object_bytes(STANDIN_SIMVAR_TITLE, 0, back, 32);
    EXPECT_STREQ("Glider", back);
    EXPECT_EQ(2500.0, number(STANDIN_SIMVAR_GENERAL_ENG_RPM, UNITS_NUMBER, 2));

    // Type 11 consumes what the text just written measures (12 bytes for 9 characters).
    standin_aircraft_object_define_bytes(STANDIN_SIMVAR_TITLE, 0, 1024, TRUE, nullptr);
    char longer[12] = "Sailplane";
    data = tagged(add("TITLE", "", DATUM_TYPE_STRINGV), longer);
    const std::vector<uint8_t> next = tagged(rpm, int32_t{2600});
    data.insert(data.end(), next.begin(), next.end());
    EXPECT_EQ(1, write(data));
    EXPECT_EQ(2600.0, number(STANDIN_SIMVAR_GENERAL_ENG_RPM, UNITS_NUMBER, 2));
    // A text without its NUL inside the client's data is not handed on.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    standin_log_clear();
    EXPECT_EQ(0, set(add("TITLE", "", DATUM_TYPE_STRINGV), unterminated));
    // Fewer bytes than the type holds, or a type that is no number or text: nothing written.
    EXPECT_EQ(0, set(add("PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64), 1.0f));
    EXPECT_EQ(0, set(add("PLANE ALTITUDE", "feet", DATUM_TYPE_INITPOSITION), 1.0));
    EXPECT_EQ(Strings{}, module_log("aircraft"));
}

TEST_F(AccessorsTest, InvertedFlagIsTurnedRoundForCompatibleClientsOnly) {
    ASSERT_TRUE(session(1)->CheckClientVersion(2, "older client", kTagKVR, 1, 2, 1, 0));
    ASSERT_TRUE(session(1)->compatibility());
    DataDefinitionEntry* e = add("IS INVERTED", "bool", DATUM_TYPE_INT32);
    // The older client writes through its own definition of the same datum.
    dispatch(datadefs_test::add_message(90, "IS INVERTED", "bool", DATUM_TYPE_INT32, 0.0f, e->datum_id), 1);
    for (const auto& [who, value, want] : std::vector<std::tuple<int, int32_t, double>>{
             {1, 0, 1.0}, {1, 1, 0.0}, {1, 7, 0.0}, {0, 0, 0.0}, {0, 1, 1.0}}) {
        EXPECT_EQ(1, set(e, value, session(who)));
        EXPECT_EQ(want, number(STANDIN_SIMVAR_INVERTED, UNITS_NUMBER)) << who << " " << value;
    }
}

TEST_F(AccessorsTest, AltitudeAboveGroundIsWrittenAsAltitude) {
    // Through the variable: above the object's own ground altitude.
    DataDefinitionEntry* variable = add("PLANE ALT ABOVE GROUND", "feet", DATUM_TYPE_FLOAT64);
    EXPECT_EQ(0, set(variable, 100.0));  // without a ground altitude
    standin_aircraft_object_set_number(STANDIN_SIMVAR_GROUND_ALTITUDE, UNITS_METERS, 0, 500.0);
    EXPECT_EQ(1, set(variable, 100.0));
    EXPECT_DOUBLE_EQ(530.48, number(kAltitude, UNITS_METERS));

    // Through the special name: above the surface under the object.
    DataDefinitionEntry* special = add("$Plane Alt Above Ground$", "feet", DATUM_TYPE_INT32);
    standin_graphics3d_set_ground(200.0, 1);
    EXPECT_EQ(1, set(special, int32_t{100}));
    EXPECT_DOUBLE_EQ(230.48, number(kAltitude, UNITS_METERS));
    standin_graphics3d_set_ground(200.0, 0);
    EXPECT_EQ(1, set(special, int32_t{100}));
    EXPECT_DOUBLE_EQ(30.48, number(kAltitude, UNITS_METERS));
    DataDefinitionEntry* metres = add("$Plane Alt Above Ground$", "meters", DATUM_TYPE_FLOAT64);
    EXPECT_EQ(1, set(metres, 12.5));
    EXPECT_DOUBLE_EQ(12.5, number(kAltitude, UNITS_METERS));

    // Its read is the variable's, 0 when the object has none.
    Bytes out;
    ASSERT_EQ(1, get(special, out));
    EXPECT_EQ(0, value_of<int32_t>(out));
    standin_aircraft_object_set_number(142, UNITS_FEET, 0, 77.7);
    ASSERT_EQ(1, get(special, out));
    EXPECT_EQ(77, value_of<int32_t>(out));
}

TEST_F(AccessorsTest, GlobalDataReadsNumbersOrStructuresAndWritesNumbers) {
    Bytes out;
    DataDefinitionEntry* zulu = add("ZULU TIME", "minutes", DATUM_TYPE_INT32);
    ASSERT_EQ(1, get(zulu, out));
    EXPECT_EQ(720, value_of<int32_t>(out));
    EXPECT_EQ(1, set(zulu, int32_t{1000}));
    EXPECT_EQ(60000.0, standin_globaldata_value(STANDIN_GLOBDATA_ZULU_TIME));  // held in seconds
    EXPECT_EQ(0, get(add("ZULU TIME", "", DATUM_TYPE_INT32), out));  // a time is no count
    EXPECT_EQ(0, set(add("ZULU TIME", "feet", DATUM_TYPE_INT32), int32_t{1}));
    EXPECT_EQ(60000.0, standin_globaldata_value(STANDIN_GLOBDATA_ZULU_TIME));
    ASSERT_EQ(1, get(add("PILOT NAME", "", DATUM_TYPE_STRING32), out));
    EXPECT_STREQ("Vela Pilot", reinterpret_cast<const char*>(out.data()));
    char text[32] = "x";
    EXPECT_EQ(0, set(add("PILOT NAME", "", DATUM_TYPE_STRING32), text));
    EXPECT_EQ(0, set(add("PILOT NAME", "", DATUM_TYPE_INT32), int32_t{1}));  // the module refuses
}

TEST_F(AccessorsTest, MarkerStateIsSetOnAIObjectsOrRefusedWithException1) {
    DataDefinitionEntry* e = add("Marker State", "", DATUM_TYPE_MARKERSTATE);
    struct Marker {
        char name[64];
        uint32_t state;
    };
    Marker outer{"OUTER", 2};
    EXPECT_EQ(1, set(e, outer));  // not driven by AI
    EXPECT_EQ(0, standin_vehiclesim_marker_state("OUTER"));
    standin_aircraft_object_set_ai(1, FALSE);
    EXPECT_EQ(1, set(e, outer));
    EXPECT_EQ(2, standin_vehiclesim_marker_state("OUTER"));
    Marker unknown{"FAR", 1};
    EXPECT_EQ(1, set(e, unknown));
    Marker unterminated;
    std::memset(unterminated.name, 'M', 64);
    unterminated.state = 1;
    EXPECT_EQ(1, set(e, unterminated));
    EXPECT_EQ((Strings{"1/33/-1", "1/33/-1", "1/33/-1"}), exceptions());

    Bytes out;
    EXPECT_EQ(0, get(e, out));
    EXPECT_EQ(0, get(add("Initial Position", "", DATUM_TYPE_INITPOSITION), out));
}

struct InitialPosition {
    double latitude, longitude, altitude, pitch, bank, heading;
    uint32_t on_ground, airspeed;
};

TEST_F(AccessorsTest, InitialPositionPlacesTheObjectOrResetsItsAIController) {
    DataDefinitionEntry* e = add("Initial Position", "", DATUM_TYPE_INITPOSITION);
    const InitialPosition p{45.0, -90.0, 1000.0, 2.0, -3.0, 180.0, 1, 120};
    EXPECT_EQ(1, set(e, p));
    double position[3], orientation[3];
    int on_ground = 0;
    ASSERT_TRUE(standin_aircraft_object_placed(position, orientation, &on_ground));
    const double rad = 0.017453292519943295;
    EXPECT_DOUBLE_EQ(-90.0 * rad, position[0]);
    EXPECT_DOUBLE_EQ(1000.0, position[1]);
    EXPECT_DOUBLE_EQ(45.0 * rad, position[2]);
    EXPECT_DOUBLE_EQ(2.0 * rad, orientation[0]);
    EXPECT_DOUBLE_EQ(180.0 * rad, orientation[1]);
    EXPECT_DOUBLE_EQ(-3.0 * rad, orientation[2]);
    EXPECT_EQ(1, on_ground);
    EXPECT_EQ(120.0, number(STANDIN_SIMVAR_AIRSPEED_INDICATED, UNITS_MILES_PER_HOUR));

    standin_aircraft_object_set_ai(1, TRUE);
    EXPECT_EQ(1, set(e, p));
    ASSERT_EQ(1, standin_aircraft_object_ai_reset_count());
    uint8_t record[36];
    ASSERT_TRUE(standin_aircraft_object_ai_reset(0, record));
    int64_t lat, alt;
    uint64_t lon;
    uint32_t angles[3];
    std::memcpy(&lat, record, 8);
    std::memcpy(&lon, record + 8, 8);
    std::memcpy(&alt, record + 16, 8);
    std::memcpy(angles, record + 24, 12);
    EXPECT_EQ(static_cast<int64_t>(std::nearbyint(45.0 * 111130.55555555556 * 65536.0)) << 16, lat);
    EXPECT_EQ(0xC000000000000000ull, lon);  // -90 degrees: three quarters of the turn
    EXPECT_EQ(static_cast<int64_t>(std::nearbyint(304.8 * 65536.0)) << 16, alt);
    EXPECT_EQ((Strings{"AIController.Reset(120, 1, 1)"}), Strings{module_log("aircraft").back()});
    EXPECT_EQ(static_cast<uint32_t>(2.0 * 11930464.711111112), angles[0]);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<int64_t>(-3.0 * 11930464.711111112)), angles[1]);
    EXPECT_EQ(static_cast<uint32_t>(180.0 * 11930464.711111112), angles[2]);  // about half a turn
    EXPECT_NEAR(2147483648.0, angles[2], 1.0);
}

TEST_F(AccessorsTest, AirspeedWordTakesTheCruiseSpeedForAllBitsSet) {
    const DWORD speed = STANDIN_SIMVAR_AIRSPEED_INDICATED;
    set_airspeed(object(), 0);
    EXPECT_EQ(0.0, number(speed, UNITS_MILES_PER_HOUR));
    set_airspeed(object(), 0xFFFFFFFF);  // no cruise speed: 100
    EXPECT_EQ(100.0, number(speed, UNITS_MILES_PER_HOUR));
    standin_aircraft_object_set_number(STANDIN_SIMVAR_DESIGN_CRUISE_SPEED, UNITS_MILES_PER_HOUR, 0, 140.0);
    set_airspeed(object(), 0xFFFFFFFF);
    EXPECT_EQ(140.0, number(speed, UNITS_MILES_PER_HOUR));
    set_airspeed(object(), 0xFFFFFFFE);
    EXPECT_EQ(140.0, number(speed, UNITS_MILES_PER_HOUR));
    set_airspeed(object(), 3000000000u);
    EXPECT_EQ(3000000000.0, number(speed, UNITS_MILES_PER_HOUR));
    set_airspeed(nullptr, 5);
}

TEST_F(AccessorsTest, NamedPropertyIsLookedUpUntilFoundAndThenKeptInTheEntry) {
    DataDefinitionEntry* e = add("Flap Handle", "percent", DATUM_TYPE_FLOAT64);
    ASSERT_EQ(0u, e->variable_id);
    Bytes out;
    EXPECT_EQ(0, get(e, out));
    EXPECT_EQ(0, get(e, out));
    standin_aircraft_object_define_property("Flap Handle", STANDIN_PROPERTY_NUMBER, 44, 3);
    standin_aircraft_object_set_property_number(44, 25.5);
    ASSERT_EQ(1, get(e, out));
    EXPECT_EQ(25.5, value_of<double>(out));
    EXPECT_EQ(44u, e->variable_id);
    EXPECT_EQ(3, e->index);
    EXPECT_EQ(1, set(e, 40.0));
    double v = 0;
    ASSERT_TRUE(standin_aircraft_object_property_number(44, &v));
    EXPECT_EQ(40.0, v);
    Strings lookups;
    for (const std::string& call : module_log("aircraft"))
        if (call.rfind("PropertyLookup", 0) == 0) lookups.push_back(call);
    EXPECT_EQ((Strings{"PropertyLookup(4, Flap Handle) = -1", "PropertyLookup(4, Flap Handle) = -1",
                       "PropertyLookup(4, Flap Handle) = 0"}),
              lookups);
    const double raw[3] = {1, 2, 3};
    EXPECT_EQ(0, set(add("Flap Handle", "percent", DATUM_TYPE_STRUCT24), raw));  // raw bytes are no number
}

TEST_F(AccessorsTest, NamedTextsAndTriples) {
    standin_aircraft_object_define_property("Livery", STANDIN_PROPERTY_TEXT, 7, 0);
    standin_aircraft_object_define_property("Wind Vector", STANDIN_PROPERTY_TRIPLE, 8, 0);
    standin_aircraft_object_set_property_text(7, "Blue stripes");
    DataDefinitionEntry* text = add("Livery", "", DATUM_TYPE_STRINGV);
    int32_t size = 0;
    ASSERT_EQ(1, query(text, &size));
    EXPECT_EQ(16, size);
    Bytes out;
    ASSERT_EQ(1, get(text, out, 16));
    EXPECT_STREQ("Blue stripes", reinterpret_cast<const char*>(out.data()));
    // Measured by reading it back: "Red" consumes 4 bytes, and the triple after it lands whole.
    const double triple[3] = {1, 2, 3};
    const uint32_t livery = add("Livery", "", DATUM_TYPE_STRINGV)->datum_id;
    DataDefinitionEntry* wind = add("Wind Vector", "knots", DATUM_TYPE_XYZ);
    char written[4] = "Red";
    std::vector<uint8_t> data = tagged(livery, written);
    const std::vector<uint8_t> then = tagged(wind, triple);
    data.insert(data.end(), then.begin(), then.end());
    ASSERT_EQ(1, write(data));
    char back[16];
    standin_aircraft_object_property_text(7, back, sizeof back);
    EXPECT_STREQ("Red", back);

    ASSERT_EQ(1, get(wind, out));
    EXPECT_EQ(0, std::memcmp(triple, out.data(), 24));
    // A name whose kind does not fit the property is not found.
    EXPECT_EQ(0, get(add("Wind Vector", "", DATUM_TYPE_FLOAT64), out));
}

// ---- AI properties

STANDIN_AI_PILOT busy_pilot() {
    STANDIN_AI_PILOT p{};
    p.has_desired_speed = TRUE;
    p.desired_speed = 250.0;
    p.has_desired_heading = TRUE;
    p.desired_heading = 270.0;
    p.ground_turn_speed = 8.0;
    p.ground_turn_time = 3.5;
    p.ground_cruise_speed = 20.0;
    lstrcpynA(p.state, "Taxi to runway", sizeof p.state);
    lstrcpynA(p.airport, "KSEA", sizeof p.airport);
    p.runway_number = 9;
    p.runway_designator = 1;
    p.has_parking = TRUE;
    p.parking = {1, 12, 0, 2, 0};
    return p;
}

class AIPropertiesTest : public AccessorsTest {
protected:
    // A tagged SetDataOnSimObject with that ArrayCount.
    static void write_with_count(const std::vector<uint8_t>& data, uint32_t count) {
        dispatch_test::Message m(36 + static_cast<uint32_t>(data.size()), kProtocol, 0xF0000010, 33);
        m.put(16, 90u).put(20, 0u).put(24, 1u).put(28, count).put(32, static_cast<uint32_t>(data.size()));
        std::memcpy(m.bytes.data() + 36, data.data(), data.size());
        dispatch(m);
    }
    void SetUp() override {
        AccessorsTest::SetUp();
        standin_aircraft_object_set_ai(1, TRUE);
        standin_aircraft_ai_configure(TRUE, TRUE, TRUE, TRUE, FALSE);
        const STANDIN_AI_PILOT pilot = busy_pilot();
        standin_aircraft_ai_set_pilot(&pilot);
        standin_aircraft_ai_set_flight(5000.0, 9000.0, 2, "KSEA", "KPDX");
        standin_simscheduler_set_elapsed_sim_time(4000.0);
    }
    void TearDown() override {
        EXPECT_EQ(0, standin_aircraft_ai_references());  // every interface taken was released
        standin_aircraft_ai_configure(FALSE, FALSE, FALSE, FALSE, FALSE);
        AccessorsTest::TearDown();
    }
    std::string text(const char* name, uint32_t type = DATUM_TYPE_STRING32) {
        Bytes out;
        if (get(add(name, "", type), out) != 1) return "(failed)";
        return reinterpret_cast<const char*>(out.data());
    }
    double real(const char* name, const char* units = "") {
        Bytes out;
        if (get(add(name, units, DATUM_TYPE_FLOAT64), out) != 1) return -999.0;
        return value_of<double>(out);
    }
};

TEST_F(AIPropertiesTest, PilotAndTrafficValuesAreRead) {
    EXPECT_EQ(250.0, real("AI Desired Speed", "knots"));
    EXPECT_EQ(270.0, real("AI Desired Heading", "degrees"));
    EXPECT_EQ(8.0, real("AI GroundTurnSpeed", "knots"));
    EXPECT_EQ(3.5, real("AI GroundTurnTime", "seconds"));
    EXPECT_EQ(20.0, real("AI GroundCruiseSpeed", "knots"));
    EXPECT_EQ(1.0, real("AI Traffic IsIFR"));  // flight rules 2 is not VFR
    EXPECT_EQ(1000.0, real("AI Traffic ETD", "seconds"));
    EXPECT_EQ(5000.0, real("AI Traffic ETA", "seconds"));
    EXPECT_EQ("KSEA", text("AI Traffic FromAirport"));
    EXPECT_EQ("KPDX", text("AI Traffic ToAirport"));
    EXPECT_EQ("Taxi to", text("AI Traffic State", DATUM_TYPE_STRING8));  // cut to the field less one
    EXPECT_EQ("KSEA", text("AI Traffic Current Airport"));
    EXPECT_EQ("09L", text("AI Traffic Assigned Runway"));
    EXPECT_EQ("Gate B 12", text("AI Traffic Assigned Parking"));

    Bytes out;
    DataDefinitionEntry* waypoint = add("AI Current Waypoint", "", DATUM_TYPE_INT64);
    ASSERT_EQ(1, get(waypoint, out));
    EXPECT_EQ(-1, value_of<int64_t>(out));  // none: all bits set
    EXPECT_EQ(0, get(add("AI Waypoint List", "", DATUM_TYPE_WAYPOINT), out));
    EXPECT_EQ(Bytes(44, 0), out);  // never readable; the reserved bytes are zeroed
}

TEST_F(AIPropertiesTest, MissingPartsGiveEmptyTextsOrZeroedFailures) {
    STANDIN_AI_PILOT idle{};
    standin_aircraft_ai_set_pilot(&idle);
    EXPECT_EQ(0.0, real("AI Desired Speed", "knots"));
    EXPECT_EQ("", text("AI Traffic Current Airport"));
    EXPECT_EQ("", text("AI Traffic Assigned Runway"));
    EXPECT_EQ("", text("AI Traffic Assigned Parking"));

    // Without a record from the schedule the traffic side's own record serves.
    standin_aircraft_ai_configure(TRUE, TRUE, TRUE, FALSE, TRUE);
    EXPECT_EQ("KPDX", text("AI Traffic ToAirport"));
    standin_aircraft_ai_configure(TRUE, TRUE, TRUE, FALSE, FALSE);
    EXPECT_EQ("(failed)", text("AI Traffic ToAirport"));
    EXPECT_EQ(1000.0, real("AI Traffic ETD", "s"));
    standin_aircraft_ai_configure(TRUE, TRUE, FALSE, FALSE, FALSE);
    EXPECT_EQ(-999.0, real("AI Traffic ETD", "s"));

    // Traffic properties need no pilot; the others do.
    standin_aircraft_ai_configure(TRUE, FALSE, TRUE, TRUE, FALSE);
    EXPECT_EQ("KSEA", text("AI Traffic FromAirport"));
    Bytes out;
    EXPECT_EQ(0, get(add("AI GroundTurnTime", "seconds", DATUM_TYPE_INT32), out));
    EXPECT_EQ(Bytes(4, 0), out);

    // No AI object at all: reads fail zeroed, writes are refused with exception 24.
    standin_aircraft_ai_configure(FALSE, FALSE, FALSE, FALSE, FALSE);
    DataDefinitionEntry* speed = add("AI Desired Speed", "knots", DATUM_TYPE_FLOAT64);
    EXPECT_EQ(0, get(speed, out));
    EXPECT_EQ(Bytes(8, 0), out);
    EXPECT_EQ(0, set(speed, 200.0));
    EXPECT_EQ(Strings{"24/33/-1"}, exceptions());
}

TEST_F(AIPropertiesTest, SpeedsHeadingsAndGroundValuesAreWritten) {
    EXPECT_EQ(1, set(add("AI Desired Speed", "knots", DATUM_TYPE_FLOAT64), 180.0));
    EXPECT_DOUBLE_EQ(180.0, standin_aircraft_ai_desired_speed());
    EXPECT_EQ(1, set(add("AI Desired Speed", "m/s", DATUM_TYPE_INT32), int32_t{100}));
    EXPECT_NEAR(194.384, standin_aircraft_ai_desired_speed(), 0.001);
    EXPECT_EQ(1, set(add("AI Desired Heading", "radians", DATUM_TYPE_FLOAT64), 3.141592653589793));
    EXPECT_DOUBLE_EQ(180.0, standin_aircraft_ai_desired_heading());
    EXPECT_EQ(1, set(add("AI GroundCruiseSpeed", "knots", DATUM_TYPE_FLOAT64), 15.0));
    EXPECT_EQ(1, set(add("AI GroundTurnTime", "seconds", DATUM_TYPE_FLOAT64), 2.0));
    STANDIN_AI_PILOT pilot;
    standin_aircraft_ai_pilot(&pilot);
    EXPECT_EQ(15.0, pilot.ground_cruise_speed);
    EXPECT_EQ(2.0, pilot.ground_turn_time);
    EXPECT_EQ(0, set(add("AI Traffic State", "", DATUM_TYPE_FLOAT64), 1.0));
    standin_aircraft_ai_configure(TRUE, FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(0, set(add("AI GroundTurnSpeed", "knots", DATUM_TYPE_FLOAT64), 1.0));
}

TEST_F(AIPropertiesTest, WaypointListBecomesTheAISidesRecords) {
#pragma pack(push, 4)
    struct Waypoint {
        double latitude, longitude, altitude;
        uint32_t flags;
        double speed, throttle;
    };
#pragma pack(pop)
    static_assert(sizeof(Waypoint) == 44);
    const Waypoint list[2] = {{10.0, 20.0, 1000.0, 1u << 21, 120.0, 80.0}, {11.0, -20.0, 2000.0, 1u << 22, 90.0, 50.0}};
    const uint32_t e = add("AI Waypoint List", "", DATUM_TYPE_WAYPOINT)->datum_id;
    const uint32_t speed = add("AI Desired Speed", "knots", DATUM_TYPE_FLOAT64)->datum_id;
    // Tagged, with ArrayCount 2: the list consumes both waypoints and the speed after it is read in place.
    std::vector<uint8_t> data = tagged(e, list);
    const std::vector<uint8_t> then = tagged(speed, 140.0);
    data.insert(data.end(), then.begin(), then.end());
    write_with_count(data, 2);
    EXPECT_EQ(Strings{}, exceptions());
    EXPECT_DOUBLE_EQ(140.0, standin_aircraft_ai_desired_speed());
    uint8_t records[2][72];
    BOOL last = FALSE, first = FALSE;
    ASSERT_EQ(2, standin_aircraft_ai_waypoints(records, 2, &last, &first));
    EXPECT_TRUE(last);
    EXPECT_TRUE(first);
    int64_t lat;
    std::memcpy(&lat, records[1], 8);
    EXPECT_EQ(static_cast<int64_t>(std::nearbyint(11.0 * 111130.55555555556 * 65536.0)) << 16, lat);
    uint32_t flags, position;
    double waypoint_speed;
    std::memcpy(&flags, records[1] + 36, 4);
    std::memcpy(&waypoint_speed, records[1] + 52, 8);
    std::memcpy(&position, records[1] + 68, 4);
    EXPECT_EQ(1u << 22, flags);
    EXPECT_EQ(90.0, waypoint_speed);
    EXPECT_EQ(1u, position);
    EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(records[0] + 24, records[0] + 36));

    // More waypoints than the data holds: refused (exception 20 for the datum), nothing handed on.
    for (uint32_t count : {3u, 0x80000000u}) {
        dispatch_test::g.sent.clear();
        write_with_count(tagged(e, list), count);
        EXPECT_EQ(Strings{"20/33/1"}, exceptions()) << count;
    }
    EXPECT_EQ(2, standin_aircraft_ai_waypoints(nullptr, 0, nullptr, nullptr));
}

}  // namespace
