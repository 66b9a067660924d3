// Data definitions: AddToDataDefinition and ClearDataDefinition dispatched as
// whole messages to real sessions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/utility.h"
#include "standins/vehiclesim/control.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/datadefs/test_support/datadefs_fixture.hxx"

namespace {

using namespace velalink;
using datadefs_test::DefinitionsTest;
using datadefs_test::add_message;
using dispatch_test::Message;
using Strings = std::vector<std::string>;

struct ResolveCase {
    const char* name;
    uint32_t variable_id;
    int32_t index;
    DatumGetter getter;
    DatumSetter setter;
};

TEST_F(DefinitionsTest, NamesResolveInOrderToTheirAccessors) {
    const ResolveCase cases[] = {
        {"PLANE ALTITUDE", STANDIN_SIMVAR_PLANE_ALTITUDE, 0, simvar_get, simvar_set},
        {"general eng rpm:2", STANDIN_SIMVAR_GENERAL_ENG_RPM, 2, simvar_get, simvar_set},
        {"GENERAL ENG RPM:1000", STANDIN_SIMVAR_GENERAL_ENG_RPM, 1000, simvar_get, simvar_set},
        {"PLANE ALT ABOVE GROUND", 142, 0, simvar_get, simvar_set_above_ground},
        {"IS INVERTED", 783, 0, simvar_get, simvar_set_inverted},
        {"Zulu Time", 1, 0, globdata_get, globdata_set},
        {"ai desired speed", 0, 0, ai_property_get, ai_property_set},
        {"AI Traffic Assigned Parking", 15, 0, ai_property_get, ai_property_set},
        {"AI Desired Speed ", 0, 0, named_property_get, named_property_set},  // the blank makes it no AI name
        {"initial position", SPECIAL_INITIAL_POSITION, 0, special_datum_get, special_datum_set},
        {"Marker State", SPECIAL_MARKER_STATE, 0, special_datum_get, special_datum_set},
        {"$Plane Alt Above Ground$", SPECIAL_ALT_ABOVE_GROUND, 0, special_datum_get, alt_above_ground_set},
        {"No Module Knows Me", 0, 0, named_property_get, named_property_set},
    };
    uint32_t datum = 0;
    for (const ResolveCase& c : cases) {
        dispatch(add_message(9, c.name, "", DATUM_TYPE_FLOAT64, 0.0f, datum++));
        const DataDefinition* d = data_definition_find(client_number(), 9);
        ASSERT_NE(nullptr, d);
        ASSERT_EQ(static_cast<int>(datum), d->entries.count) << c.name;
        const DataDefinitionEntry& e = d->entries[d->entries.count - 1];
        EXPECT_EQ(c.variable_id, e.variable_id) << c.name;
        EXPECT_EQ(c.index, e.index) << c.name;
        EXPECT_EQ(c.getter, e.getter) << c.name;
        EXPECT_EQ(c.setter, e.setter) << c.name;
        EXPECT_STREQ(c.name, e.name);
    }
    EXPECT_EQ(Strings{}, exceptions());
}

TEST_F(DefinitionsTest, RefusedDatumsLeaveTheDefinitionsAsTheyWere) {
    dispatch(add_message(1, "GENERAL ENG RPM:1001", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId, 40));
    dispatch(add_message(1, "PLANE ALTITUDE", "furlongs", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId, 41));
    Message no_nul = add_message(1, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId, 42);
    no_nul.fill(20, 256, 'A');
    dispatch(no_nul);
    Message units_no_nul = add_message(1, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId, 43);
    units_no_nul.fill(276, 256, 'f');
    dispatch(units_no_nul);
    dispatch(add_message(1, "PLANE ALTITUDE", "", 0, 0.0f, kNoDatumId, 44));  // types outside the table
    dispatch(add_message(1, "PLANE ALTITUDE", "", 20, 0.0f, kNoDatumId, 45));
    EXPECT_EQ((Strings{"7/40/2", "7/41/3", "2/42/2", "2/43/3", "27/44/4", "27/45/4"}), exceptions());
    EXPECT_EQ(nullptr, data_definition_find(client_number(), 1));

    dispatch(add_message(1, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0.0f, 5, 44));
    dispatch(add_message(1, "PLANE LATITUDE", "degrees", DATUM_TYPE_FLOAT64, 0.0f, 5, 45));
    EXPECT_EQ("29/45/6", exceptions().back());
    EXPECT_EQ(1, data_definition_find(client_number(), 1)->entries.count);
}

TEST_F(DefinitionsTest, EntryTakesUnitsSizeAndEpsilonByType) {
    struct Case {
        uint32_t type;
        const char* units;
        float epsilon;
        int32_t want_units;
        int32_t want_size;
        int32_t want_integer_epsilon;  // types 1 and 2, and 0 for others
        float want_real_epsilon;       // types 3 and 4
    } cases[] = {
        {DATUM_TYPE_INT32, "", -2.7f, UNITS_NUMBER, 4, 2, 0},
        {DATUM_TYPE_INT64, "feet", 1e20f, UNITS_FEET, 8, 2147483647, 0},  // beyond 32 bits it stops at the largest
        {DATUM_TYPE_FLOAT32, "", -2.7f, UNITS_NUMBER, 4, 0, 2.7f},
        {DATUM_TYPE_FLOAT64, "", 0.5f, UNITS_NUMBER, 8, 0, 0.5f},
        {DATUM_TYPE_STRING256, "", -2.7f, UNITS_TEXT, 256, 0, 0},
        {DATUM_TYPE_STRINGV, "", 1.0f, UNITS_TEXT, 0, 0, 0},
        {DATUM_TYPE_INITPOSITION, "", 1.0f, UNITS_NUMBER, 56, 0, 0},
        {DATUM_TYPE_MARKERSTATE, "", 0.0f, UNITS_NUMBER, 68, 0, 0},
        {DATUM_TYPE_STRUCT80, "", 0.0f, UNITS_NUMBER, 80, 0, 0},
    };
    int32_t total = 0;
    for (const Case& c : cases) {
        dispatch(add_message(3, "PLANE ALTITUDE", c.units, c.type, c.epsilon, kNoDatumId));
        const DataDefinition* d = data_definition_find(client_number(), 3);
        ASSERT_NE(nullptr, d);
        const DataDefinitionEntry& e = d->entries[d->entries.count - 1];
        EXPECT_EQ(c.want_units, e.units) << "type " << c.type;
        EXPECT_EQ(c.want_size, e.size) << "type " << c.type;
        EXPECT_EQ(c.want_size, e.current_size) << "type " << c.type;
        if (c.type == DATUM_TYPE_FLOAT32 || c.type == DATUM_TYPE_FLOAT64)
            EXPECT_FLOAT_EQ(c.want_real_epsilon, e.epsilon.real) << "type " << c.type;
        else
            EXPECT_EQ(c.want_integer_epsilon, e.epsilon.integer) << "type " << c.type;
        EXPECT_EQ(c.type == DATUM_TYPE_STRINGV ? 1 : 0, e.variable_size) << "type " << c.type;
        total += c.want_size;
    }
    const DataDefinition* d = data_definition_find(client_number(), 3);
    EXPECT_EQ(total, d->total_size);
    EXPECT_EQ(1, d->any_variable);
    EXPECT_EQ(Strings{}, exceptions());
}

TEST_F(DefinitionsTest, LongNameResolvesWholeAndIsKeptToSixtyThreeCharacters) {
    const std::string name(100, 'x');
    dispatch(add_message(2, name.c_str(), "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    const DataDefinition* d = data_definition_find(client_number(), 2);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(name.substr(0, 63), d->entries[0].name);
    EXPECT_EQ(named_property_get, d->entries[0].getter);
    const Strings log = datadefs_test::module_log("vehiclesim");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("DecodeSimVar(" + name + ") = 0", log.back());
}

TEST_F(DefinitionsTest, DatumIdsAreUniqueWithinOneDefinitionOnly) {
    for (int i = 0; i < 3; ++i) dispatch(add_message(4, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    for (uint32_t id : {30u, 10u, 20u}) dispatch(add_message(4, "PLANE LATITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, id));
    dispatch(add_message(5, "PLANE LATITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, 10));
    EXPECT_EQ(Strings{}, exceptions());
    dispatch(add_message(4, "PLANE LONGITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, 20, 77));
    EXPECT_EQ(Strings{"29/77/6"}, exceptions());

    const DataDefinition* d = data_definition_find(client_number(), 4);
    ASSERT_EQ(6, d->entries.count);
    EXPECT_EQ(4, d->datum_ids.Find(10));
    EXPECT_EQ(5, d->datum_ids.Find(20));
    EXPECT_EQ(3, d->datum_ids.Find(30));
    EXPECT_EQ(-1, d->datum_ids.Find(kNoDatumId));
    EXPECT_EQ(0, data_definition_find(client_number(), 5)->datum_ids.Find(10));
}

TEST_F(DefinitionsTest, ThousandDefinitionsPerSessionAtMost) {
    for (uint32_t id = 0; id < 1000; ++id)
        dispatch(add_message(id, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    ASSERT_EQ(Strings{}, exceptions());
    dispatch(add_message(5000, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId, 61));
    EXPECT_EQ((Strings{"11/61/-1", "3/61/1"}), exceptions());
    EXPECT_EQ(nullptr, data_definition_find(client_number(), 5000));
    dispatch(add_message(999, "PLANE LATITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    EXPECT_EQ(2, data_definition_find(client_number(), 999)->entries.count);
    EXPECT_EQ(2u, exceptions().size());

    // Another client has its own thousand.
    dispatch(add_message(5000, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId), 1);
    EXPECT_NE(nullptr, data_definition_find(client_number(1), 5000));
}

TEST_F(DefinitionsTest, ClearRemovesTheDefinitionAndRefusesUnknownIds) {
    dispatch(add_message(7, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    dispatch(add_message(7, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId), 1);
    dispatch(Message(20, 4, 0xF000000D, 50).put(16, 7u));
    EXPECT_EQ(nullptr, data_definition_find(client_number(), 7));
    EXPECT_NE(nullptr, data_definition_find(client_number(1), 7));  // the other client's stays
    dispatch(Message(20, 4, 0xF000000D, 51).put(16, 7u));
    dispatch(Message(20, 4, 0xF000000D, 52).put(16, 8u));
    EXPECT_EQ((Strings{"3/51/-1", "3/52/-1"}), exceptions());

    // Defined again under the same id: a new, empty definition.
    dispatch(add_message(7, "PLANE LATITUDE", "", DATUM_TYPE_INT32, 0.0f, kNoDatumId));
    const DataDefinition* d = data_definition_find(client_number(), 7);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d->entries.count);
    EXPECT_EQ(4, d->total_size);
}

TEST_F(DefinitionsTest, EndedSessionLosesItsDefinitions) {
    dispatch(add_message(7, "PLANE ALTITUDE", "", DATUM_TYPE_FLOAT64, 0.0f, kNoDatumId));
    const int32_t number = client_number();
    end_session(0);
    EXPECT_EQ(nullptr, data_definition_find(number, 7));
}

}  // namespace
