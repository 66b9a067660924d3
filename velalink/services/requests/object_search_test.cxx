#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/graphics3d.h"
#include "modules/utility.h"
#include "standins/aircraft/containers_control.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/graphics3d/control.h"
#include "standins/vehiclesim/control.h"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/object_search.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace velalink;
using requests_test::g;
using requests_test::kVersion;
using requests_test::Message;
using requests_test::Sent;

constexpr uint32_t kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;
constexpr int64_t kMetre = int64_t(1) << 32;  // latitude and altitude units

Message by_type(uint32_t request_id, uint32_t define_id, uint32_t radius, uint32_t type) {
    Message m(32, kVersion, 0xF000000F, 4);
    m.put(16, request_id).put(20, define_id).put(24, radius).put(28, type);
    return m;
}

// Objects of the world north of the user's object, in the order the world holds them.
struct Placed {
    OBJID id;
    const char* category;  // null: no simulation
    int64_t metres_north;
    double feet;
};
const Placed kPlaced[] = {
    {2, "Airplane", 1000, 1200},    {3, "Helicopter", 2000, 1300}, {4, "Boat", 50000, 0},
    {5, "Helicopter", 250000, 900}, {6, nullptr, 500, 0},          {7, "Weapon", 8000, 60},
};

class ObjectSearchTest : public requests_test::RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        standin_aircraft_object_reset();
        standin_aircraft_containers_reset();
        standin_graphics3d_set_world_present(1);
        const LATLONALT user{40 * kMetre * 100000, 0, 300 * kMetre};
        standin_aircraft_object_set_current_position(&user);
        standin_aircraft_object_set_number(kAltitude, UNITS_FEET, 0, 984);
        for (const Placed& p : kPlaced) {
            const LATLONALT at{user.lat + p.metres_north * kMetre, user.lon, user.alt};
            standin_aircraft_container_add(p.id, &at, p.category != nullptr);
            if (p.category) {
                standin_aircraft_container_set_category(p.id, p.category);
                standin_aircraft_container_set_number(p.id, kAltitude, UNITS_FEET, p.feet);
            }
            scenedb_get_world()->AddObject(ContainerByIdGet(p.id), 0, 0);
        }
        open(1, 1);
        Message define(544, kVersion, 0xF000000C, 1);
        define.put(16, 5u).text(20, "PLANE ALTITUDE").text(276, "feet").put(532, uint32_t(DATUM_TYPE_INT32));
        dispatch(1, define);
        g.sent.clear();
    }
    void TearDown() override {
        for (const Placed& p : kPlaced) scenedb_get_world()->RemoveObject(ContainerByIdGet(p.id));
        RequestsTest::TearDown();
        data_definitions_forget(1);
        standin_aircraft_containers_reset();
    }
    void fill(SessionMethods& methods) override {
        RequestsTest::fill(methods);
        data_definitions_fill(methods);
    }
    // Runs the turns until the search has answered all it owes: a busy machine may spend the session's share
    // of the interval inside the request, and the rest comes in later turns.
    static void finish_search() {
        for (int turn = 0; turn < 1000 && velalink::search_answers_waiting(1); ++turn) {
            Sleep(DWORD(velalink::kWorkIntervalUs / 1000 + 1));
            velalink::work_run_owed(false);
        }
    }
    // Each reply 9 as "object:entry/out of=altitude", once the search has answered them all.
    static std::vector<std::string> answers() {
        finish_search();
        std::vector<std::string> out;
        for (const Sent& s : sent(1, REPLY_OBJECT_DATA_BY_TYPE))
            out.push_back(std::to_string(s.word(16)) + ":" + std::to_string(s.word(28)) + "/" +
                          std::to_string(s.word(32)) + "=" + std::to_string(static_cast<int32_t>(s.word(40))));
        return out;
    }
};

TEST_F(ObjectSearchTest, EachObjectOfTheTypeWithinTheRadiusIsAnsweredOnceWithItsPlace) {
    struct Case {
        uint32_t radius, type;
        std::vector<std::string> answers, exceptions;
    };
    const Case cases[] = {
        // The user's object only, even beyond the largest radius (reported, not refused).
        {300000, 0, {"1:1/1=984"}, {"31/-1"}},
        // Every object with a simulation; the one without is passed over.
        {10000, 1, {"2:1/3=1200", "3:2/3=1300", "7:3/3=60"}, {}},
        {10000, 2, {"2:1/1=1200"}, {}},
        {10000, 3, {"3:1/1=1300"}, {}},
        {300000, 3, {"3:1/2=1300", "5:2/2=900"}, {"31/-1"}},
        {60000, 4, {"4:1/1=0"}, {}},
        {10000, 6, {"7:1/1=60"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + " type " + std::to_string(c.type));
        g.sent.clear();
        dispatch(1, by_type(9, 5, c.radius, c.type));
        EXPECT_EQ(c.answers, answers());
        EXPECT_EQ(c.exceptions, exceptions(1));
        if (!c.exceptions.empty()) {
            EXPECT_EQ(uint32_t(REPLY_EXCEPTION), g.sent.front().word(8));  // before the answers
        }
        for (const Sent& s : sent(1, REPLY_OBJECT_DATA_BY_TYPE)) {
            EXPECT_EQ(44u, s.bytes.size());
            EXPECT_EQ(9u, s.word(12));
            EXPECT_EQ(5u, s.word(20));
            EXPECT_EQ(1u, s.word(36));
        }
        // Answered once and gone; the world's search released.
        EXPECT_EQ(0u, request_registry(requests_test::g_sessions[1]).Count());
        EXPECT_EQ(0, standin_graphics3d_world_searches());
    }
}

// The world's walk of the objects within the radius begins when the request comes; walking it, telling the
// kinds apart and answering them are the session's work: with its share of the interval spent, none of it runs
// inside the request (the world module looks at no object), and later turns answer, in order, the objects the
// world held then and still holds when the walk reaches them (one added or removed since is not among them).
TEST_F(ObjectSearchTest, ASearchIsWalkedInPiecesOutsideTheRequestOverTheWorldAsItWasWhenItCame) {
    LONGLONG frequency = 0;
    QueryPerformanceFrequency(reinterpret_cast<LARGE_INTEGER*>(&frequency));
    const LATLONALT user{40 * kMetre * 100000, 0, 300 * kMetre};
    constexpr OBJID kFirstMore = 100, kMore = 300, kRemoved = kFirstMore + 250;
    for (OBJID id = kFirstMore; id < kFirstMore + kMore; ++id) {
        const LATLONALT at{user.lat + int64_t(id) * kMetre, user.lon, user.alt};
        standin_aircraft_container_add(id, &at, TRUE);
        standin_aircraft_container_set_category(id, "Airplane");
        standin_aircraft_container_set_number(id, kAltitude, UNITS_FEET, double(id));
        scenedb_get_world()->AddObject(ContainerByIdGet(id), 0, 0);
    }
    work_charge_request(1, frequency * kSessionWorkShareUs * 2 / 1000000);
    const long long walked = standin_graphics3d_world_walked();
    const int in_world = standin_graphics3d_world_object_count();
    dispatch(1, by_type(9, 5, 10000, 2));
    EXPECT_EQ(walked, standin_graphics3d_world_walked()) << "the world was walked inside the request";
    EXPECT_EQ(1, standin_graphics3d_world_searches());
    EXPECT_TRUE(sent(1, REPLY_OBJECT_DATA_BY_TYPE).empty());
    EXPECT_NE(0u, velalink::search_answers_waiting(1));
    // Added after the request, or removed before the walk reached it: not found.
    const LATLONALT close_by{user.lat + 10 * kMetre, user.lon, user.alt};
    standin_aircraft_container_add(kFirstMore + kMore, &close_by, TRUE);
    scenedb_get_world()->AddObject(ContainerByIdGet(kFirstMore + kMore), 0, 0);
    scenedb_get_world()->RemoveObject(ContainerByIdGet(kRemoved));

    std::vector<std::string> expected = {"2:1/300=1200"};
    for (OBJID id = kFirstMore; id < kFirstMore + kMore; ++id)
        if (id != kRemoved)
            expected.push_back(std::to_string(id) + ":" + std::to_string(expected.size() + 1) + "/300=" +
                               std::to_string(id));
    EXPECT_EQ(expected, answers());
    EXPECT_EQ(0, standin_graphics3d_world_searches());
    EXPECT_EQ(walked + in_world - 1, standin_graphics3d_world_walked()) << "each object the request found looked at once";
    EXPECT_TRUE(exceptions(1).empty());
    for (OBJID id = kFirstMore; id <= kFirstMore + kMore; ++id) {
        scenedb_get_world()->RemoveObject(ContainerByIdGet(id));
        standin_aircraft_container_remove(id);
    }
}

TEST_F(ObjectSearchTest, ASearchThatFindsNothingAnswersOneEmptyReply) {
    velalink::trace_level = velalink::TRACE_LEVEL_VERBOSE;
    struct Case {
        uint32_t radius, type;
        std::vector<std::string> exceptions;
    };
    const Case cases[] = {
        {100, 1, {}},            // nothing that close
        {10000, 5, {}},          // no ground vehicle
        {10000, 7, {"27/4"}},    // no such type: the search ends
        {250000, 42, {"31/-1", "27/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + " type " + std::to_string(c.type));
        g.sent.clear();
        dispatch(1, by_type(9, 5, c.radius, c.type));
        finish_search();
        EXPECT_EQ(c.exceptions, exceptions(1));
        const std::vector<Sent> replies = sent(1, REPLY_OBJECT_DATA_BY_TYPE);
        ASSERT_EQ(1u, replies.size());
        std::vector<uint8_t> expected(44, 0);
        const uint32_t words[] = {44, 21, REPLY_OBJECT_DATA_BY_TYPE, 9, 0, 5};
        std::memcpy(expected.data(), words, sizeof words);
        EXPECT_EQ(expected, replies[0].bytes);
    }
    EXPECT_NE(std::string::npos, g.trace.find("ObjectDataByType: RequestID=9  DefineID=5"));
}

TEST_F(ObjectSearchTest, AnUnknownDefinitionOrNoUserObjectSendsNoAnswer) {
    dispatch(1, by_type(9, 77, 10000, 1));
    EXPECT_EQ((std::vector<std::string>{"3/-1"}), exceptions(1));
    standin_aircraft_user_container_set(FALSE);
    dispatch(1, by_type(9, 5, 300000, 1));  // not even the radius is reported
    EXPECT_EQ(1u, g.sent.size());
}

TEST_F(ObjectSearchTest, WithoutASceneWorldOnlyTheUserObjectCanBeFound) {
    standin_graphics3d_set_world_present(0);
    dispatch(1, by_type(9, 5, 10000, 1));
    dispatch(1, by_type(10, 5, 10000, 0));
    finish_search();
    standin_graphics3d_set_world_present(1);
    const std::vector<Sent> replies = sent(1, REPLY_OBJECT_DATA_BY_TYPE);
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ((std::vector<uint32_t>{9, 0, 0, 0}), (std::vector<uint32_t>{replies[0].word(12), replies[0].word(16),
                                                                          replies[0].word(28), replies[0].word(32)}));
    EXPECT_EQ((std::vector<uint32_t>{10, 1, 1, 1}), (std::vector<uint32_t>{replies[1].word(12), replies[1].word(16),
                                                                           replies[1].word(28), replies[1].word(32)}));
}

}  // namespace
