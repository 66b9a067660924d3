// Changed-only answers kept in shared blocks against a read and a comparison
// per request: every session gets byte for byte what its own reads give.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "modules/utility.h"
#include "platform/threads/chains.hxx"
#include "standins/aircraft/control.h"
#include "standins/vehiclesim/control.h"
#include "test_support/object_data_messages.hxx"
#include "test_support/requests_fixture.hxx"
#include "test_support/walk_plays.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/kept_values.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace velalink;
using requests_test::add_datum;
using requests_test::double_bytes;
using requests_test::g;
using requests_test::Message;
using requests_test::request_data;
using requests_test::Sent;
using requests_test::set_data;

constexpr uint32_t kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;
constexpr uint32_t kHeading = STANDIN_SIMVAR_PLANE_HEADING;
constexpr uint32_t kRpm = STANDIN_SIMVAR_GENERAL_ENG_RPM;
constexpr uint32_t kWriteDefinition = 99;
constexpr int kSessions = 16;
constexpr int kFrames = 9;
// The sessions whose heading has an epsilon (compared datum by datum), and the ones changed in between.
constexpr int kEpsilonTagged = 5, kEpsilonPlain = 12;
constexpr int kStopped = 4, kGrown = 8, kRetagged = 9;

struct Datum {
    const char* name;
    const char* units;
    uint32_t type;
};
// Mixed types and sizes, the altitude three times (once in another type); the definition ends with a datum
// whose sign alone changes, in the last byte of the definition's values.
const Datum kDefinition[] = {
    {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64},      {"PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT32},
    {"PLANE ALTITUDE", "feet", DATUM_TYPE_INT32},        {"GENERAL ENG RPM:2", "feet", DATUM_TYPE_INT64},
    {"STRUCT LATLONALT", "", DATUM_TYPE_LATLONALT},      {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64},
    {"GENERAL ENG RPM:3", "feet", DATUM_TYPE_FLOAT64},
};

static_assert(2 * kSessions <= requests_test::kPlayClients);

class KeptValuesTest : public requests_test::WalkPlaysTest {
protected:
    static uint32_t flags_of(int i) {
        return DATA_REQUEST_FLAG_CHANGED | (i % 4 == 1 ? DATA_REQUEST_FLAG_TAGGED : 0);
    }
    static void ask(int i, uint32_t flags) {
        // Every other session answers every second or third frame: it keeps older values than the rest.
        const uint32_t interval = i % 4 == 2 ? 1 : i % 4 == 3 ? 2 : 0;
        dispatch(1 + i, request_data(1, 1, 0, PERIOD_VISUAL_FRAME, flags, 0, interval));
    }

    // The same clients, values and writes from the start; the answers each connection received, in order.
    std::map<int32_t, std::vector<std::vector<uint8_t>>> play(int first_client) {
        g = dispatch_test::Recorded{};
        standin_aircraft_object_reset();
        const LATLONALT position{0x1234, -0x4000000000000000LL, 3000LL << 32};
        standin_aircraft_object_set_position(STANDIN_SIMVAR_STRUCT_LATLONALT, &position);
        auto step = [](double altitude, double heading, double rpm) {
            standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, altitude);
            standin_aircraft_object_set_number(kHeading, UNITS_DEGREES, 0, heading);
            standin_aircraft_object_set_number(kRpm, UNITS_FEET, 2, 2400.0);
            standin_aircraft_object_set_number(kRpm, UNITS_FEET, 3, rpm);
        };
        step(1000.0, 90.0, 3.0);
        for (int i = 0; i < kSessions; ++i) {
            open(1 + i, first_client + i);
            for (const Datum& d : kDefinition) {
                const bool loose = (i == kEpsilonTagged || i == kEpsilonPlain) && d.type == DATUM_TYPE_FLOAT32;
                dispatch(1 + i, add_datum(1, d.name, d.units, d.type, loose ? 0.5f : 0, 100 + uint32_t(&d - kDefinition)));
            }
            ask(i, flags_of(i));
        }
        dispatch(1, add_datum(kWriteDefinition, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
        for (int f = 0; f < kFrames; ++f) {
            // The simulation's step: nothing at frames 1, 3 and 6; at 2 only the last byte of the values.
            if (f == 2) step(1000.0, 90.0, -3.0);
            if (f == 4) step(1007.25, 90.0, -3.0);
            if (f == 7) step(1000.0, 90.0, -3.0);
            if (f == 8) step(1000.0, 90.4, -3.0);  // within the epsilon of the heading of two sessions
            // A client's write between walks, a request stopped and asked again, a definition grown and a
            // request asked again untagged.
            if (f == 5) dispatch(1, set_data(kWriteDefinition, 0, 0, 1, 8, double_bytes(5000.5)));
            if (f == 2) dispatch(1 + kStopped, request_data(1, 1, 0, PERIOD_NEVER, 0));
            if (f == 3) ask(kStopped, flags_of(kStopped));
            if (f == 4) dispatch(1 + kGrown, add_datum(1, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT64, 0, 200));
            if (f == 6) ask(kRetagged, DATA_REQUEST_FLAG_CHANGED);
            chain_execute(kChainFrame, 0, nullptr);
        }
        for (int i = 0; i < kSessions; ++i) {
            requests_service_session_ended(first_client + i);
            close(1 + i);
        }
        std::map<int32_t, std::vector<std::vector<uint8_t>>> each;
        for (const Sent& message : g.sent) each[message.connection].push_back(message.bytes);
        return each;
    }
};

TEST_F(KeptValuesTest, SharedBlocksAnswerAsAReadAndComparisonPerRequest) {
    datum_walks_on_chains_install();
    const auto shared = play(1);
    platform::set_chain_run_observer(nullptr);  // no walk: each request reads and compares on its own
    const auto read_each = play(1 + kSessions);
    EXPECT_EQ(read_each, shared);

    // What a changed-only session of every frame got: the first answer, then the frames where a value changed
    // (the last byte alone at 2, the write at 5), and not the heading within its epsilon at 8.
    const size_t kValueBytes = 8 + 4 + 4 + 8 + 24 + 8 + 8;
    auto answers = [&shared](int session) {
        std::vector<std::vector<uint8_t>> data;
        for (const std::vector<uint8_t>& bytes : shared.at(1 + session)) {
            uint32_t id = 0;
            std::memcpy(&id, bytes.data() + 8, 4);
            if (id == REPLY_OBJECT_DATA) data.push_back(bytes);
        }
        return data;
    };
    ASSERT_EQ(6u, answers(0).size());
    ASSERT_EQ(5u, answers(kEpsilonPlain).size());
    const std::vector<uint8_t> last_byte = answers(0)[1];
    ASSERT_EQ(40 + kValueBytes, last_byte.size());
    double rpm = 0;
    std::memcpy(&rpm, last_byte.data() + last_byte.size() - 8, 8);
    EXPECT_EQ(-3.0, rpm);
    for (int i = 0; i < kSessions; ++i) EXPECT_LE(2u, answers(i).size()) << i;
}

// Requests keeping walks' records directly, many walks over a table of records smaller than their number, two
// sizes of definition whose values share their first bytes, against a copy and a comparison of their own: a
// block the table lets go of and a walk's next block made of it again must leave every request its own bytes.
TEST(KeptValuesBlocks, RecordsLetGoAndMadeAgainAnswerAsACopyPerRequest) {
    constexpr int kRequests = 16, kWalks = 8 * kKeptRecordsRemembered;
    constexpr uint32_t kShort = 16, kLong = 24;
    std::vector<KeptValues> kept(kRequests);
    std::vector<std::vector<uint8_t>> plain(kRequests);  // each request's last answer, as a copy of its own
    auto bytes_of = [](int i) { return i % 2 ? kLong : kShort; };
    for (int i = 0; i < kRequests; ++i) ASSERT_TRUE(kept[i].resize(nullptr, int32_t(40 + bytes_of(i)), bytes_of(i)));
    for (int walk = 1; walk <= kWalks; ++walk) {
        // Values that change in three walks of four, and in one walk only in the long definition's last bytes.
        uint8_t values[kLong + kShort] = {};
        const int step = walk - walk / 4;
        for (uint32_t b = 0; b < kShort; ++b) values[b] = uint8_t(step + b);
        for (uint32_t b = kShort; b < kLong; ++b) values[b] = uint8_t(walk == 9 ? 0x55 : step);
        std::memcpy(values + kLong, values, kShort);  // the short record: the long one's first bytes
        // The records' keys as a walk names them (definition_values_key): the walk, and where the block lies.
        const uint64_t long_key = uint64_t(walk) << 23, short_key = (uint64_t(walk + 3 * kWalks) << 23) | kLong;
        for (int i = 0; i < kRequests; ++i) {
            // Answered every frame but some, and half of them every 20th frame each: older bytes than the rest,
            // in blocks the table lets go of meanwhile.
            if (i >= kRequests / 2 ? (walk + i) % 20 != 1 : (walk + i) % 5 == 0) continue;
            const bool longer = bytes_of(i) == kLong;
            const uint8_t* record = longer ? values : values + kLong;
            const uint32_t n = bytes_of(i);
            const bool expect = plain[i].empty() || std::memcmp(plain[i].data(), record, n) != 0;
            plain[i].assign(record, record + n);
            // Some keep without the test (a new answer), the rest test and keep at once.
            if (walk % 7 == 3 && i == 0) {
                kept[i].keep(record, longer ? long_key : short_key);
            } else {
                EXPECT_EQ(expect, kept[i].differs_then_keep(record, longer ? long_key : short_key))
                    << "walk " << walk << " request " << i;
            }
            ASSERT_NE(nullptr, kept[i].data());
            EXPECT_EQ(0, std::memcmp(kept[i].data(), plain[i].data(), n)) << "walk " << walk << " request " << i;
        }
        // Every request's bytes are still its last answer's, whoever kept since.
        for (int i = 0; i < kRequests; ++i) {
            if (plain[i].empty()) continue;
            EXPECT_EQ(0, std::memcmp(kept[i].data(), plain[i].data(), bytes_of(i))) << walk << " " << i;
        }
    }
    for (KeptValues& values : kept) values.free(nullptr);
}

// Requests charged as copies keep shared blocks; the blocks of distinct values of all sessions stop at their
// bound: past it a request keeps nothing (its next answer is whole), and a block freed makes room again.
TEST(KeptValuesBlocks, BlocksOfAllRequestsStopAtTheirBoundAndAFreedOneMakesRoom) {
    constexpr uint32_t kBytes = 1u << 20;
    constexpr size_t kMost = kMaxKeptBytesOfAllClients / kBytes;
    std::vector<KeptValues> kept(kMost + 2);
    std::vector<uint8_t> values(kBytes);
    auto keep = [&](size_t i) {
        std::memset(values.data(), int(i + 1), kBytes);  // values no other request has
        EXPECT_TRUE(kept[i].resize(nullptr, int32_t(40 + kBytes), kBytes));
        return kept[i].differs_then_keep(values.data(), ((uint64_t(i) + 1) << 40) | 7);
    };
    // Blocks of earlier tests the walks' table still remembers may take part of the first block's room.
    size_t made = 0;
    for (; made < kept.size(); ++made) {
        EXPECT_TRUE(keep(made)) << "a first answer";
        if (!kept[made].data()) break;
    }
    EXPECT_LE(kMost - 1, made);
    ASSERT_GE(kMost, made) << "blocks kept past the bound";
    EXPECT_GE(kMaxKeptBytesOfAllClients, kept_values_held_bytes());
    EXPECT_TRUE(keep(made)) << "past the bound the answer goes whole, and again the next time";
    EXPECT_EQ(nullptr, kept[made].data());
    // The table remembers at most kKeptRecordsRemembered of these blocks: the rest go with their requests.
    for (size_t i = 0; i < 2 * kKeptRecordsRemembered; ++i) kept[i].free(nullptr);
    EXPECT_TRUE(keep(made));
    EXPECT_NE(nullptr, kept[made].data()) << "a freed block makes room";
    EXPECT_FALSE(keep(made)) << "and what is kept answers as unchanged";
    for (KeptValues& k : kept) k.free(nullptr);
    EXPECT_GE(size_t(kKeptRecordsRemembered) * kBytes, kept_values_held_bytes()) << "only the table's are left";
}

}  // namespace
