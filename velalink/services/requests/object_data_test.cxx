#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "modules/utility.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/graphics3d/control.h"
#include "standins/vehiclesim/control.h"
#include "test_support/object_data_messages.hxx"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/synchronous_block.hxx"

namespace {

using namespace velalink;
using requests_test::g;
using requests_test::kVersion;
using requests_test::Message;
using requests_test::Sent;
using dispatch_test::value_at;
using dispatch_test::pack;
using requests_test::add_datum;
using requests_test::request_data;
using requests_test::set_data;

constexpr uint32_t kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;
constexpr uint32_t kHeading = STANDIN_SIMVAR_PLANE_HEADING;
constexpr uint32_t kTitle = STANDIN_SIMVAR_TITLE;

void altitude(double feet) { standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, feet); }
void heading(double degrees) { standin_aircraft_object_set_number(kHeading, UNITS_DEGREES, 0, degrees); }

class ObjectDataTest : public requests_test::RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        standin_aircraft_object_reset();
        standin_aircraft_containers_reset();
        standin_graphics3d_set_ground(0.0, 1);
        open(1, 1);
    }
    void TearDown() override {
        RequestsTest::TearDown();
        data_definitions_forget(1);
    }
    void fill(SessionMethods& methods) override {
        RequestsTest::fill(methods);
        data_definitions_fill(methods);
    }
    static std::vector<Sent> data_replies() { return sent(1, REPLY_OBJECT_DATA); }
    static void frame() { chain_execute(kChainFrame, 0, nullptr); }
};

TEST_F(ObjectDataTest, AFixedChangedOnlyAnswerIsSentWholeWhenOneDatumChanged) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32));
    dispatch(1, add_datum(5, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_INT32));
    altitude(1500.7);
    heading(-90.9);
    dispatch(1, request_data(9, 5, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED));
    frame();
    frame();  // nothing changed
    altitude(1600.2);
    frame();
    const std::vector<Sent> replies = data_replies();
    ASSERT_EQ(2u, replies.size());
    for (const Sent& r : replies) {
        EXPECT_EQ(48u, r.bytes.size());
        EXPECT_EQ((std::vector<uint32_t>{48, 21, 8, 9, 1, 5, 1, 1, 1, 2}),
                  (std::vector<uint32_t>{r.word(0), r.word(4), r.word(8), r.word(12), r.word(16), r.word(20),
                                         r.word(24), r.word(28), r.word(32), r.word(36)}));
        EXPECT_EQ(-90, value_at<int32_t>(r, 44));  // the unchanged datum comes along
    }
    EXPECT_EQ(1500, value_at<int32_t>(replies[0], 40));
    EXPECT_EQ(1600, value_at<int32_t>(replies[1], 40));
    EXPECT_TRUE(exceptions(1).empty());
}

TEST_F(ObjectDataTest, ATaggedChangedOnlyAnswerCarriesOnlyTheChangedDatums) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32, 0, 70));
    dispatch(1, add_datum(5, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_INT32, 0, 71));
    altitude(100);
    heading(200);
    dispatch(1, request_data(9, 5, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED));
    frame();
    heading(201);
    frame();
    frame();
    const std::vector<Sent> replies = data_replies();
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(56u, replies[0].bytes.size());
    EXPECT_EQ(2u, replies[0].word(36));
    EXPECT_EQ((std::vector<uint32_t>{70, 100, 71, 200}),
              (std::vector<uint32_t>{replies[0].word(40), replies[0].word(44), replies[0].word(48),
                                     replies[0].word(52)}));
    EXPECT_EQ(48u, replies[1].bytes.size());
    EXPECT_EQ(1u, replies[1].word(36));
    EXPECT_EQ(71u, replies[1].word(40));
    EXPECT_EQ(201u, replies[1].word(44));
}

TEST_F(ObjectDataTest, AnEpsilonHoldsBackSmallChangesAndTheSentValueBecomesTheReference) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT32, 0.5f));
    struct Step {
        double feet;
        bool sent;
    };
    const Step steps[] = {{10.0, true}, {10.4, false}, {10.6, true}, {11.0, false}, {11.2, true}, {10.6, true}};
    dispatch(1, request_data(9, 5, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED));
    size_t expected = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.feet);
        altitude(s.feet);
        frame();
        expected += s.sent;
        ASSERT_EQ(expected, data_replies().size());
        if (s.sent) {
            EXPECT_FLOAT_EQ(float(s.feet), value_at<float>(data_replies().back(), 40));
        }
    }
}

TEST_F(ObjectDataTest, AddingADatumToARunningDefinitionSendsAFullAnswer) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    altitude(10);
    heading(33);
    dispatch(1, request_data(9, 5, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED));
    frame();
    frame();
    dispatch(1, add_datum(5, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT64));
    frame();
    const std::vector<Sent> replies = data_replies();
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(48u, replies[0].bytes.size());
    EXPECT_EQ(56u, replies[1].bytes.size());
    EXPECT_EQ(33.0, value_at<double>(replies[1], 48));
}

TEST_F(ObjectDataTest, AVariableLengthTextFollowsItsSizeAndIsNeverHeldBack) {
    standin_aircraft_object_define_bytes(kTitle, 0, 256, TRUE, "Kestrel");
    dispatch(1, add_datum(5, "TITLE", "", DATUM_TYPE_STRINGV));
    dispatch(1, request_data(9, 5, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED));
    frame();
    frame();
    standin_aircraft_object_define_bytes(kTitle, 0, 256, TRUE, "Kestrel 200");
    frame();
    const std::vector<Sent> replies = data_replies();
    ASSERT_EQ(3u, replies.size());
    EXPECT_EQ(48u, replies[0].bytes.size());  // 7 characters: 8 bytes
    EXPECT_EQ(48u, replies[1].bytes.size());
    EXPECT_EQ(52u, replies[2].bytes.size());  // 11 characters: 12 bytes
    EXPECT_STREQ("Kestrel 200", reinterpret_cast<const char*>(replies[2].bytes.data() + 40));
}

TEST_F(ObjectDataTest, AnUnreadableVariableLengthTextIsAnEmptyTextAndTheNextDatumStaysInPlace) {
    // No title at all, then one of 1024 characters without its end: neither can be read.
    standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1234.5);
    dispatch(1, add_datum(5, "TITLE", "", DATUM_TYPE_STRINGV));
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    dispatch(1, request_data(9, 5, 0, PERIOD_ONCE, 0));
    standin_aircraft_object_define_bytes(kTitle, 0, 2048, FALSE, std::string(2048, 'k').data());
    dispatch(1, request_data(10, 5, 0, PERIOD_ONCE, 0));
    const std::vector<Sent> replies = data_replies();
    ASSERT_EQ(2u, replies.size());
    for (const Sent& r : replies) {
        ASSERT_EQ(52u, r.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(r.bytes.begin() + 40, r.bytes.begin() + 44));
        EXPECT_EQ(1234.5, value_at<double>(r, 44));
    }
}

TEST_F(ObjectDataTest, MissingDefinitionsAndObjectsAreReported) {
    dispatch(1, request_data(9, 6, 0, PERIOD_ONCE, 0));
    EXPECT_EQ((std::vector<std::string>{"3/2"}), exceptions(1));
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32));
    // An object that does not exist, and one without a simulation: each evaluation reports it.
    const LATLONALT nowhere{};
    standin_aircraft_container_add(40, &nowhere, FALSE);
    dispatch(1, request_data(10, 5, 77, PERIOD_VISUAL_FRAME, 0));
    dispatch(1, request_data(11, 5, 40, PERIOD_ONCE, 0));
    frame();
    frame();
    EXPECT_EQ((std::vector<std::string>{"3/2", "3/3", "3/3", "3/3"}), exceptions(1));
    // A cleared definition is missed by the running request; defined again, it serves again.
    dispatch(1, request_data(10, 5, 0, PERIOD_VISUAL_FRAME, 0));
    dispatch(1, Message(20, kVersion, 0xF000000D, 4).put(16, uint32_t(5)));
    frame();
    EXPECT_EQ("3/2", exceptions(1).back());
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32));
    altitude(5);
    frame();
    ASSERT_EQ(1u, data_replies().size());
    EXPECT_EQ(44u, data_replies()[0].bytes.size());
    EXPECT_EQ(1u, data_replies()[0].word(16));  // object 0 is the user's object
}

TEST_F(ObjectDataTest, SetDataWritesTheDatumsOfAFixedLayout) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    dispatch(1, add_datum(5, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_INT32));
    dispatch(1, set_data(5, 0, 0, 0, 12, pack(2500.5, int32_t(270))));
    double feet = 0, degrees = 0;
    EXPECT_TRUE(standin_aircraft_object_number(kAltitude, UNITS_FEET, 0, &feet));
    EXPECT_TRUE(standin_aircraft_object_number(kHeading, UNITS_DEGREES, 0, &degrees));
    EXPECT_EQ(2500.5, feet);
    EXPECT_EQ(270.0, degrees);
    EXPECT_TRUE(exceptions(1).empty());

    struct Case {
        const char* what;
        uint32_t define_id, object_id, count;
        std::vector<uint8_t> data;
        const char* exception;
    };
    const Case cases[] = {
        {"unknown definition", 6, 0, 1, pack(1.0, int32_t(2)), "3/1"},
        {"unknown object", 5, 77, 1, pack(1.0, int32_t(2)), "3/2"},
        {"data too short", 5, 0, 1, pack(1.0), "19/5"},
        {"data too long", 5, 0, 1, pack(1.0, int32_t(2), int32_t(3)), "19/5"},
        {"an array over two datums", 5, 0, 3, pack(1.0, 1, 2.0, 2, 3.0, 3), "21/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.sent.clear();
        dispatch(1, set_data(c.define_id, c.object_id, 0, c.count, uint32_t(c.data.size()), c.data));
        EXPECT_EQ(std::vector<std::string>{c.exception}, exceptions(1));
    }
    EXPECT_TRUE(standin_aircraft_object_number(kAltitude, UNITS_FEET, 0, &feet));
    EXPECT_EQ(2500.5, feet);
}

TEST_F(ObjectDataTest, SetDataWalksATaggedLayoutByDatumId) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0, 10));
    dispatch(1, add_datum(5, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT64, 0, 11));
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t unit_size;  // 0: the data's length
        const char* exception;  // null: none
        double altitude, heading;
    };
    const Case cases[] = {
        {"both, in any order", pack(11, 90.0, 10, 300.0), 0, nullptr, 300, 90},
        {"one", pack(10, 400.0), 0, nullptr, 400, 90},
        {"an id the definition lacks", pack(10, 500.0, 77, 1.0), 0, "30/77", 500, 90},
        {"bytes left over", pack(11, 91.0, int16_t(1)), 0, "20/2", 500, 91},
        {"a unit size beyond the message", pack(10, 600.0), 40, "19/5", 500, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.sent.clear();
        const uint32_t unit = c.unit_size ? c.unit_size : uint32_t(c.data.size());
        dispatch(1, set_data(5, 0, 1, 0, unit, c.data));
        EXPECT_EQ(c.exception ? std::vector<std::string>{c.exception} : std::vector<std::string>{}, exceptions(1));
        double feet = 0, degrees = 0;
        standin_aircraft_object_number(kAltitude, UNITS_FEET, 0, &feet);
        standin_aircraft_object_number(kHeading, UNITS_DEGREES, 0, &degrees);
        EXPECT_EQ(c.altitude, feet);
        EXPECT_EQ(c.heading, degrees);
    }
}

TEST_F(ObjectDataTest, ABlockingAnswerWaitsForTheClientsSetDataWithFlag2) {
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    altitude(1);
    // The client answers the blocking reply with its write, which ends the block.
    requests_test::received_queue_push(1, set_data(5, 0, 2, 0, 8, pack(2.0)).bytes);
    dispatch(1, request_data(9, 5, 0, PERIOD_ONCE, DATA_REQUEST_FLAG_BLOCK));
    EXPECT_EQ(1u, data_replies().size());
    EXPECT_TRUE(exceptions(1).empty());
    EXPECT_FALSE(synchronous_block_is_blocked(1));
    double feet = 0;
    EXPECT_TRUE(standin_aircraft_object_number(kAltitude, UNITS_FEET, 0, &feet));
    EXPECT_EQ(2.0, feet);
}

TEST_F(ObjectDataTest, AStructuredGlobalValueFillsOnlyItsOwnDatum) {
    // "PILOT NAME" is a 32-byte record of the global-data module; a text field read as a number stays untouched.
    struct Case {
        uint32_t type;
        uint32_t reply_size;
        std::string datum;  // the bytes the datum takes
    } cases[] = {{DATUM_TYPE_INT32, 76, "Vela"}, {DATUM_TYPE_STRINGV, 76, std::string(4, '\0')}};
    uint32_t define = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        g.sent.clear();
        dispatch(1, add_datum(define, "PILOT NAME", "", c.type));
        dispatch(1, add_datum(define, "PLANE ALTITUDE", "feet", DATUM_TYPE_STRING32));
        dispatch(1, request_data(30, define, 0, PERIOD_ONCE, 0));
        ASSERT_EQ(1u, data_replies().size()) << testing::PrintToString(exceptions(1));
        const Sent r = data_replies()[0];
        ASSERT_EQ(c.reply_size, r.bytes.size());
        EXPECT_EQ(c.datum, std::string(reinterpret_cast<const char*>(r.bytes.data()) + 40, c.datum.size()));
        // The guard: the next datum's bytes, up to the end of the reply, are as the walk left them.
        EXPECT_EQ(std::vector<uint8_t>(r.bytes.size() - 40 - c.datum.size(), 0),
                  std::vector<uint8_t>(r.bytes.begin() + 40 + std::ptrdiff_t(c.datum.size()), r.bytes.end()));
        ++define;
    }
    // The datum alone: its reply block of 44 bytes is not overrun.
    g.sent.clear();
    dispatch(1, add_datum(define, "PILOT NAME", "", DATUM_TYPE_INT32));
    dispatch(1, request_data(31, define, 0, PERIOD_ONCE, 0));
    ASSERT_EQ(1u, data_replies().size());
    EXPECT_EQ(44u, data_replies()[0].bytes.size());
    EXPECT_EQ(1, memory_validate());
}

TEST_F(ObjectDataTest, AFixedLayoutHandsEachSetterTheDataLeft) {
    // A one-datum waypoint list with ArrayCount 3 writes three waypoints.
    standin_aircraft_object_set_ai(1, TRUE);
    standin_aircraft_ai_configure(TRUE, TRUE, FALSE, FALSE, FALSE);
    dispatch(1, add_datum(5, "AI Waypoint List", "", DATUM_TYPE_WAYPOINT));
    std::vector<uint8_t> waypoints;
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> one = pack(10.0 + i, 20.0, 1000.0, uint32_t(0), 120.0, 80.0);
        waypoints.insert(waypoints.end(), one.begin(), one.end());
    }
    ASSERT_EQ(132u, waypoints.size());
    dispatch(1, set_data(5, 0, 0, 3, 132, waypoints));
    EXPECT_TRUE(exceptions(1).empty()) << testing::PrintToString(exceptions(1));
    uint8_t records[3][72];
    ASSERT_EQ(3, standin_aircraft_ai_waypoints(records, 3, nullptr, nullptr));
    uint32_t position = 0;
    std::memcpy(&position, records[2] + 68, 4);
    EXPECT_EQ(2u, position);
    standin_aircraft_object_set_ai(0, FALSE);
    standin_aircraft_ai_configure(FALSE, FALSE, FALSE, FALSE, FALSE);

    // A text of variable length, then a number after it: each is written where it lies, and both read back.
    standin_aircraft_object_define_bytes(kTitle, 0, 1024, TRUE, nullptr);
    dispatch(1, add_datum(6, "TITLE", "", DATUM_TYPE_STRINGV));
    dispatch(1, add_datum(6, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    std::vector<uint8_t> data(12, 0);
    std::memcpy(data.data(), "Cessna 172", 11);
    const std::vector<uint8_t> feet = pack(4321.5);
    data.insert(data.end(), feet.begin(), feet.end());
    dispatch(1, set_data(6, 0, 0, 0, uint32_t(data.size()), data));
    EXPECT_TRUE(exceptions(1).empty()) << testing::PrintToString(exceptions(1));
    dispatch(1, request_data(40, 6, 0, PERIOD_ONCE, 0));
    ASSERT_EQ(1u, data_replies().size());
    const Sent r = data_replies()[0];
    ASSERT_EQ(60u, r.bytes.size());  // the text's 12 bytes, then the number
    EXPECT_STREQ("Cessna 172", reinterpret_cast<const char*>(r.bytes.data()) + 40);
    EXPECT_EQ(4321.5, value_at<double>(r, 52));
}

TEST_F(ObjectDataTest, AFixedSizeTextWithoutItsNulIsRefusedAndNothingWritten) {
    standin_aircraft_object_define_bytes(kTitle, 0, 64, TRUE, "Before");
    dispatch(1, add_datum(5, "TITLE", "", DATUM_TYPE_STRING8, 0, 1));
    dispatch(1, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0, 2));
    const std::vector<uint8_t> unterminated = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    std::vector<uint8_t> fixed = unterminated;
    const std::vector<uint8_t> feet = pack(100.0);
    fixed.insert(fixed.end(), feet.begin(), feet.end());
    dispatch(1, set_data(5, 0, 0, 0, 16, fixed));
    std::vector<uint8_t> tagged = pack(uint32_t(1));
    tagged.insert(tagged.end(), unterminated.begin(), unterminated.end());
    dispatch(1, set_data(5, 0, 1, 0, uint32_t(tagged.size()), tagged));
    // The fixed walk goes on with the next datum; the tagged one stops.
    EXPECT_EQ((std::vector<std::string>{"20/1", "20/1"}), exceptions(1));
    char title[64] = {};
    standin_aircraft_object_bytes(kTitle, 0, title, sizeof title);
    EXPECT_STREQ("Before", title);
    double written = 0;
    EXPECT_TRUE(standin_aircraft_object_number(kAltitude, UNITS_FEET, 0, &written));
    EXPECT_EQ(100.0, written);
}

TEST_F(ObjectDataTest, InitialPositionsAndWaypointsOutOfRangeSaturateAsTheWorldPositionDoes) {
    standin_aircraft_object_set_ai(1, TRUE);
    standin_aircraft_ai_configure(TRUE, TRUE, FALSE, FALSE, FALSE);
    dispatch(1, add_datum(5, "Initial Position", "", DATUM_TYPE_INITPOSITION));
    const double nan = std::nan("");
    dispatch(1, set_data(5, 0, 0, 0, 56, pack(1e300, nan, -1e300, 1e300, nan, -1e300, uint32_t(1), uint32_t(120))));
    dispatch(1, add_datum(6, "AI Waypoint List", "", DATUM_TYPE_WAYPOINT));
    dispatch(1, set_data(6, 0, 0, 1, 44, pack(nan, 1e300, 1e300, uint32_t(0), 120.0, 80.0)));
    EXPECT_TRUE(exceptions(1).empty()) << testing::PrintToString(exceptions(1));
    uint8_t reset[36];
    ASSERT_TRUE(standin_aircraft_object_ai_reset(standin_aircraft_object_ai_reset_count() - 1, reset));
    uint8_t waypoint[72];
    ASSERT_EQ(1, standin_aircraft_ai_waypoints(waypoint, 1, nullptr, nullptr));
    standin_aircraft_object_set_ai(0, FALSE);
    standin_aircraft_ai_configure(FALSE, FALSE, FALSE, FALSE, FALSE);
    // Rounded values stop at the 64-bit range (NaN: 0) before the 16-bit shift; angles stop there too.
    const uint64_t top = 0xFFFFFFFFFFFF0000ull;  // the largest value, shifted
    EXPECT_EQ(top, value_at<uint64_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 0));
    EXPECT_EQ(0u, value_at<uint64_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 8));
    EXPECT_EQ(0u, value_at<uint64_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 16));
    const uint32_t angles[3] = {value_at<uint32_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 24),
                                value_at<uint32_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 28),
                                value_at<uint32_t>(Sent{0, std::vector<uint8_t>(reset, reset + 36)}, 32)};
    EXPECT_EQ(0xFFFFFFFFu, angles[0]);  // pitch
    EXPECT_EQ(0u, angles[1]);           // bank (NaN)
    EXPECT_EQ(0u, angles[2]);           // heading: the lowest value's low bits
    const Sent record{0, std::vector<uint8_t>(waypoint, waypoint + 72)};
    EXPECT_EQ(0u, value_at<uint64_t>(record, 0));     // latitude NaN
    EXPECT_EQ(top, value_at<uint64_t>(record, 8));    // longitude
    EXPECT_EQ(top, value_at<uint64_t>(record, 16));   // altitude
}

}  // namespace
