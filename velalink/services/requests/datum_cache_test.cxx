// The walk's datum cache against a read per request: every session gets byte
// for byte what its own reads would have given.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modules/aircraft.h"
#include "modules/utility.h"
#include "platform/threads/chains.hxx"
#include "standins/aircraft/control.h"
#include "standins/simscheduler/velalink_control.h"
#include "standins/vehiclesim/control.h"
#include "test_support/object_data_messages.hxx"
#include "test_support/requests_fixture.hxx"
#include "test_support/walk_plays.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace velalink;
using requests_test::add_datum;
using requests_test::double_bytes;
using requests_test::g;
using requests_test::kVersion;
using requests_test::Message;
using requests_test::request_data;
using requests_test::Sent;
using requests_test::set_data;

constexpr uint32_t kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;
constexpr uint32_t kHeading = STANDIN_SIMVAR_PLANE_HEADING;
constexpr uint32_t kRpm = STANDIN_SIMVAR_GENERAL_ENG_RPM;
constexpr uint32_t kTitle = STANDIN_SIMVAR_TITLE;
constexpr uint32_t kUnblock = 0xF000005F;
constexpr uint32_t kWriteDefinition = 99;

struct Datum {
    const char* name;
    const char* units;
    uint32_t type;
    float epsilon;
};
// Datums that overlap: one variable in several types and epsilons, indexed variables, texts
// of fixed and variable length, and one the object never holds (its read fails).
const Datum kPool[] = {
    {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0},
    {"PLANE ALTITUDE", "feet", DATUM_TYPE_INT32, 0},
    {"PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT32, 0.5f},
    {"GENERAL ENG RPM:1", "feet", DATUM_TYPE_FLOAT64, 0},
    {"GENERAL ENG RPM:2", "feet", DATUM_TYPE_INT64, 0},
    {"TITLE", "", DATUM_TYPE_STRING32, 0},
    {"VERTICAL SPEED", "feet", DATUM_TYPE_FLOAT64, 0},
    {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 10.0f},
    {"TITLE", "", DATUM_TYPE_STRINGV, 0},
};
constexpr int kPoolSize = int(sizeof kPool / sizeof kPool[0]);
// Sessions of datums from the pool, then the sessions of kLast below.
constexpr int kPooled = 12;
struct Last {
    int datums[3];  // of the pool, -1: none
    uint32_t flags;
};
// Equal reads whose changed-only tests differ: bytes alike (epsilon 0) and within 10 feet, untagged and tagged;
// and a session whose definition grows at frame 3 and is cleared and made shorter at frame 5, so that its
// answers are built in blocks that held longer ones.
const Last kLast[] = {
    {{0, 3, -1}, DATA_REQUEST_FLAG_CHANGED},
    {{7, 3, -1}, DATA_REQUEST_FLAG_CHANGED},
    {{0, 3, -1}, DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED},
    {{7, 3, 4}, DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED},
    {{0, 2, -1}, 0},
};
constexpr int kChanging = kPooled + 4;  // the last one
constexpr int kSessions = kPooled + int(sizeof kLast / sizeof kLast[0]);
constexpr int kFrames = 8;
// The session whose answers block it: the wait after its walk dispatches what it queued, between
// its requests and the next sessions'.
constexpr int kBlocking = 2;

static_assert(2 * kSessions <= requests_test::kPlayClients);

void APPFRAME_CALL another_frame_member(unsigned, void*) {}

class DatumCacheTest : public requests_test::WalkPlaysTest {
protected:
    static void frame() { chain_execute(kChainFrame, 0, nullptr); }
    static size_t object_reads() {
        size_t n = 0;
        for (const std::string& call : log_of("aircraft")) n += call.rfind("Read", 0) == 0;
        return n;
    }

    // The same clients, values and writes from the start; the answers each connection received, in order.
    std::vector<Sent> play(int first_client) {
        g = dispatch_test::Recorded{};
        standin_aircraft_object_reset();
        standin_aircraft_object_define_bytes(kTitle, 0, 64, TRUE, "Kestrel");
        for (int i = 0; i < kSessions; ++i) {
            // The same connections both times (the block's queue takes only those of real slots).
            const int32_t connection = 1 + i;
            open(connection, first_client + i);
            if (i >= kPooled) {
                const Last& last = kLast[i - kPooled];
                for (int k = 0; k < 3 && last.datums[k] >= 0; ++k) {
                    const Datum& d = kPool[last.datums[k]];
                    dispatch(connection, add_datum(1, d.name, d.units, d.type, d.epsilon, 100 + uint32_t(k)));
                }
                dispatch(connection, request_data(1, 1, 0, PERIOD_VISUAL_FRAME, last.flags));
                continue;
            }
            const int count = 3 + i % 5;
            for (int k = 0; k < count; ++k) {
                const Datum& d = kPool[(i * 2 + k) % kPoolSize];
                dispatch(connection, add_datum(1, d.name, d.units, d.type, d.epsilon, 100 + uint32_t(k)));
            }
            uint32_t flags = uint32_t(i % 4);  // plain, changed-only, tagged, tagged and changed-only
            if (i == kBlocking) flags = DATA_REQUEST_FLAG_TAGGED | DATA_REQUEST_FLAG_BLOCK;
            const uint32_t interval = i % 3 == 2 && i != kBlocking ? 2 : 0;
            dispatch(connection, request_data(1, 1, 0, PERIOD_VISUAL_FRAME, flags, 0, interval));
            if (i % 3 == 0)  // a second request of the same definition, changed-only, from the second frame
                dispatch(connection, request_data(2, 1, 0, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED, 1));
        }
        const int32_t blocking = 1 + kBlocking;
        dispatch(blocking, add_datum(kWriteDefinition, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
        for (int f = 0; f < kFrames; ++f) {
            // The simulation's own step between frames.
            standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1000.0 + 7.25 * f);
            standin_aircraft_object_set_number(kHeading, UNITS_DEGREES, 0, 90.0 + 0.3 * f);
            standin_aircraft_object_set_number(kRpm, UNITS_FEET, 1, f < 4 ? 2400.0 : 2500.0);
            standin_aircraft_object_set_number(kRpm, UNITS_FEET, 2, 10.0 * (f / 3));
            if (f == 5) standin_aircraft_object_define_bytes(kTitle, 0, 64, TRUE, "Kestrel 200 Turbo");
            // A client's write after the simulation's step, before the walk; the sessions' walks take turns
            // in the order of the work each was given (measured time), which differs between two plays, so a
            // write inside the walk would reach other sessions in each play. The block ends in the walk.
            if (f % 2 == 1) dispatch(blocking, set_data(kWriteDefinition, 0, 2, 1, 8, double_bytes(5000.5 + f)));
            const int32_t changing = 1 + kChanging;
            if (f == 3) dispatch(changing, add_datum(1, "TITLE", "", DATUM_TYPE_STRING64, 0, 200));
            if (f == 5) {
                Message clear(20, kVersion, 0xF000000D, 9);
                clear.put(16, uint32_t(1));
                dispatch(changing, clear);
                dispatch(changing, add_datum(1, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32));
            }
            queue(blocking, Message(16, kVersion, kUnblock, 7));
            frame();
            // A write between walks, and a request answered at once.
            if (f == 3) dispatch(6, request_data(9, 1, 0, PERIOD_ONCE, 0));
        }
        for (int i = 0; i < kSessions; ++i) {
            requests_service_session_ended(first_client + i);
            close(1 + i);
        }
        return g.sent;
    }
};

TEST_F(DatumCacheTest, EverySessionGetsByteForByteWhatAReadPerRequestGives) {
    // Each connection's answers in order (the sessions of one walk take turns by the work they were given).
    auto by_connection = [](const std::vector<Sent>& sent) {
        std::map<int32_t, std::vector<std::vector<uint8_t>>> each;
        for (const Sent& message : sent) each[message.connection].push_back(message.bytes);
        return each;
    };
    forget_clients();
    datum_walks_on_chains_install();
    const size_t reads_before = object_reads();
    const std::vector<Sent> cached = play(1);
    const size_t cached_reads = object_reads() - reads_before;
    platform::set_chain_run_observer(nullptr);  // no walk: each request reads through its accessors
    const std::vector<Sent> read_each = play(1 + kSessions);
    const size_t each_reads = object_reads() - reads_before - cached_reads;
    ASSERT_EQ(read_each.size(), cached.size());
    EXPECT_EQ(by_connection(read_each), by_connection(cached));
    size_t data_replies = 0;
    for (const Sent& message : cached) data_replies += message.word(8) == REPLY_OBJECT_DATA;
    EXPECT_GT(data_replies, size_t(kSessions * kFrames / 2));
    // Whatever the walks answered, they read the object far less often.
    EXPECT_LT(cached_reads * 2, each_reads);
}

TEST_F(DatumCacheTest, SessionsAskingForOneDatumReadItOnceAWalkAndAgainAfterAWrite) {
    standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1200.0);
    for (int32_t client = 1; client <= 10; ++client) {
        open(client, client);
        dispatch(client, add_datum(1, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
        dispatch(client, request_data(1, 1, 0, client % 2 ? PERIOD_VISUAL_FRAME : PERIOD_SIM_FRAME, 0));
    }
    dispatch(1, add_datum(2, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    auto altitude_reads = [] {
        size_t n = 0;
        for (const std::string& call : log_of("aircraft")) n += call.rfind("ReadNumber(141,", 0) == 0;
        return n;
    };
    standin_log_clear();
    frame();
    EXPECT_EQ(1u, altitude_reads());  // five sessions of the frame chain
    standin_log_clear();
    standin_simscheduler_run_frames(2);
    EXPECT_EQ(2u, altitude_reads());  // five of each simulation frame
    // Within a walk the record stands until a message is dispatched (whatever a client does to an
    // object comes through the dispatcher: a client event as much as a write of data).
    standin_log_clear();
    {
        const DatumWalk walk;
        DataDefinitionEntry* entry = &data_definition_find(1, 1)->entries[0];
        auto read = [entry] {
            int32_t size = 8;
            double value = 0;
            EXPECT_EQ(1, datum_read(nullptr, standin_aircraft_sim_object(), entry, &value, &size, 0));
            return value;
        };
        EXPECT_EQ(1200.0, read());
        standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1250.0);
        EXPECT_EQ(1200.0, read());
        dispatch(1, add_datum(3, "PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT64));
        EXPECT_EQ(1250.0, read());
        dispatch(1, set_data(2, 0, 0, 1, 8, double_bytes(1300.0)));
        EXPECT_EQ(1300.0, read());
        EXPECT_EQ(1300.0, read());
    }
    EXPECT_EQ(3u, altitude_reads());
    for (int32_t client = 1; client <= 10; ++client) close(client);
}

TEST_F(DatumCacheTest, AWholeDefinitionReadGivesWhatEachDatumReadAloneGives) {
    standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 1234.5);
    standin_aircraft_object_set_number(kHeading, UNITS_DEGREES, 0, 271.25);
    standin_aircraft_object_set_number(kRpm, UNITS_FEET, 1, 2400.0);
    standin_aircraft_object_define_bytes(kTitle, 0, 64, TRUE, "Kestrel");
    open(1, 1);
    // Mixed types, a datum twice, one the object never holds (left as zeros), a text of fixed size; the second
    // overlaps the first in part, the third begins with a datum read alone first.
    const std::vector<std::vector<Datum>> definitions = {
        {{"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0}, {"PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT32, 0},
         {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0}, {"GENERAL ENG RPM:1", "feet", DATUM_TYPE_INT64, 0},
         {"VERTICAL SPEED", "feet", DATUM_TYPE_FLOAT64, 0}, {"TITLE", "", DATUM_TYPE_STRING32, 0},
         {"PLANE ALTITUDE", "feet", DATUM_TYPE_INT32, 0}},
        {{"PLANE HEADING DEGREES TRUE", "degrees", DATUM_TYPE_FLOAT32, 0}, {"GENERAL ENG RPM:2", "feet", DATUM_TYPE_FLOAT64, 0},
         {"PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64, 0}},
        {{"GENERAL ENG RPM:1", "feet", DATUM_TYPE_FLOAT32, 0}, {"TITLE", "", DATUM_TYPE_STRING32, 0}},
    };
    for (size_t d = 0; d < definitions.size(); ++d)
        for (const Datum& datum : definitions[d])
            dispatch(1, add_datum(uint32_t(d + 1), datum.name, datum.units, datum.type, datum.epsilon));
    ISimObject* object = standin_aircraft_sim_object();
    // Each datum through its accessor alone, outside any walk, into zeroed bytes.
    auto alone = [object](DataDefinition& definition) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < definition.entries.count; ++i) {
            DataDefinitionEntry& entry = definition.entries[i];
            std::vector<uint8_t> value(size_t(entry.current_size), 0);
            int32_t size = entry.current_size;
            entry.getter(nullptr, object, &entry, value.data(), &size, 0);
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
        return bytes;
    };
    std::vector<std::vector<uint8_t>> expected;
    for (size_t d = 0; d < definitions.size(); ++d) expected.push_back(alone(*data_definition_find(1, uint32_t(d + 1))));
    auto reads_of = [](const char* call) {
        size_t n = 0;
        for (const std::string& line : log_of("aircraft")) n += line.rfind(call, 0) == 0;
        return n;
    };
    // A datum read alone before the definitions, or none: then the first definition's reads are what every
    // later read of the walk finds.
    for (const bool read_alone_first : {true, false}) {
        SCOPED_TRACE(read_alone_first);
        standin_log_clear();
        const DatumWalk walk;
        if (read_alone_first) {
            DataDefinition& third = *data_definition_find(1, 3);
            int32_t size = third.entries[0].current_size;
            float rpm = 0;
            ASSERT_EQ(1, datum_read(nullptr, object, &third.entries[0], &rpm, &size, 0));
        }
        for (size_t d = 0; d < definitions.size(); ++d) {
            DataDefinition& definition = *data_definition_find(1, uint32_t(d + 1));
            const uint8_t* values = definition_values(nullptr, object, definition);
            ASSERT_NE(nullptr, values) << d;
            EXPECT_EQ(expected[d], std::vector<uint8_t>(values, values + definition.total_size)) << d;
        }
        // Datums the whole reads left are read alone as they read them: the getter's answer and size too, for
        // one the object holds and one it never holds.
        for (int i : {0, 4}) {
            DataDefinitionEntry& entry = data_definition_find(1, 1)->entries[i];
            uint8_t value[8] = {}, fresh[8] = {};
            int32_t size = 8, fresh_size = 8;
            const size_t reads = log_of("aircraft").size();
            const int result = datum_read(nullptr, object, &entry, value, &size, 0);
            EXPECT_EQ(reads, log_of("aircraft").size()) << i;  // found, not read again
            EXPECT_EQ(entry.getter(nullptr, object, &entry, fresh, &fresh_size, 0), result) << i;
            EXPECT_EQ(fresh_size, size) << i;
            EXPECT_EQ(0, std::memcmp(fresh, value, sizeof value)) << i;
        }
        // The altitude in two types (four times over) read twice, the heading (twice over) once; the two
        // getters called last above read once more each.
        EXPECT_EQ(3u, reads_of("ReadNumber(141,"));
        EXPECT_EQ(1u, reads_of("ReadNumber(146,"));
    }
    close(1);
}

TEST_F(DatumCacheTest, ALongDefinitionReadsEachDatumOnceAWalkAsAReadAloneGivesIt) {
    // Longer than the datums a definition's read asks for ahead, several times over: four engines in four
    // types (16 reads), then the same again and again; the second definition is the first one's second half.
    constexpr int kLong = 40;
    const uint32_t types[] = {DATUM_TYPE_FLOAT64, DATUM_TYPE_INT32, DATUM_TYPE_FLOAT32, DATUM_TYPE_INT64};
    for (int engine = 1; engine <= 4; ++engine)
        standin_aircraft_object_set_number(kRpm, UNITS_FEET, engine, 2000.0 + 111.5 * engine);
    open(1, 1);
    for (int k = 0; k < kLong; ++k) {
        const std::string name = "GENERAL ENG RPM:" + std::to_string(1 + k % 4);
        const uint32_t type = types[(k / 4) % 4];
        dispatch(1, add_datum(1, name.c_str(), "feet", type));
        if (k >= kLong / 2) dispatch(1, add_datum(2, name.c_str(), "feet", type));
    }
    ISimObject* object = standin_aircraft_sim_object();
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t id = 1; id <= 2; ++id) {
        DataDefinition& definition = *data_definition_find(1, id);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < definition.entries.count; ++i) {
            DataDefinitionEntry& entry = definition.entries[i];
            std::vector<uint8_t> value(size_t(entry.current_size), 0);
            int32_t size = entry.current_size;
            ASSERT_EQ(1, entry.getter(nullptr, object, &entry, value.data(), &size, 0)) << i;
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
        expected.push_back(bytes);
    }
    for (int walk = 0; walk < 2; ++walk) {
        standin_log_clear();
        const DatumWalk open_walk;
        for (uint32_t id = 1; id <= 2; ++id) {
            DataDefinition& definition = *data_definition_find(1, id);
            const uint8_t* values = definition_values(nullptr, object, definition);
            ASSERT_NE(nullptr, values) << id;
            EXPECT_EQ(expected[id - 1], std::vector<uint8_t>(values, values + definition.total_size)) << id;
        }
        // Each read found again where the first one left it: once each, for both definitions.
        EXPECT_EQ(16u, object_reads()) << walk;
    }
    close(1);
}

TEST_F(DatumCacheTest, AWalkAsksAheadForWhatTheLastWalksFirstReadMetAndAfterAWalkWithoutReadsForNothing) {
    forget_clients();
    datum_walks_on_chains_install();
    auto noted = [] {
        size_t count = 0;
        const void* const* lines = datum_walk_lines(&count);
        EXPECT_LE(count, kDatumWalkMostLines);
        std::set<uintptr_t> each;
        for (size_t i = 0; i < count; ++i) each.insert(reinterpret_cast<uintptr_t>(lines[i]));
        return each;
    };
    auto line_of = [](const void* address) { return reinterpret_cast<uintptr_t>(address) & ~uintptr_t(63); };
    // Ten datums, five reads twice over: the lookup's lines (the container, the object and their interfaces'
    // tables), the line of every entry read and the cache's own are asked for.
    open(1, 1);
    for (int k = 0; k < 10; ++k) {
        const Datum& d = kPool[k % 5];
        dispatch(1, add_datum(1, d.name, d.units, d.type, d.epsilon, 100 + uint32_t(k)));
    }
    dispatch(1, request_data(1, 1, 0, PERIOD_VISUAL_FRAME, 0));
    frame();
    std::set<uintptr_t> lines = noted();
    const DataDefinition& ten = *data_definition_find(1, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(1u, lines.count(line_of(&ten.entries[i]))) << i;
    EXPECT_EQ(1u, lines.count(line_of(standin_aircraft_sim_object())));
    IAircraftContainer* user = ContainerByIdGet(UserContainerIdGet());
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(1u, lines.count(line_of(user)));
    EXPECT_EQ(1u, lines.count(line_of(*reinterpret_cast<void* const*>(user))));
    EXPECT_EQ(1u, lines.count(line_of(*reinterpret_cast<void* const*>(standin_aircraft_sim_object()))));
    EXPECT_GE(lines.size(), size_t(5));
    requests_service_session_ended(1);
    close(1);
    // A definition of more reads than lines may be noted: the first ones, up to the bound.
    open(2, 2);
    for (int k = 0; k < 100; ++k)
        dispatch(2, add_datum(1, ("GENERAL ENG RPM:" + std::to_string(1 + k)).c_str(), "feet", DATUM_TYPE_FLOAT64));
    dispatch(2, request_data(1, 1, 0, PERIOD_VISUAL_FRAME, 0));
    frame();
    size_t count = 0;
    datum_walk_lines(&count);
    EXPECT_EQ(kDatumWalkMostLines, count);
    lines = noted();
    EXPECT_EQ(1u, lines.count(line_of(&data_definition_find(2, 1)->entries[0])));
    // Its session ends: the next walk (the frame chain runs for its other members) reads nothing and leaves
    // nothing to ask for, the definition gone.
    requests_service_session_ended(2);
    data_definitions_forget(2);
    close(2);
    ASSERT_EQ(APPFRAME_OK, chain_insert(kChainFrame, another_frame_member));
    frame();
    EXPECT_TRUE(noted().empty());
    chain_delete(kChainFrame, another_frame_member);
}

}  // namespace
