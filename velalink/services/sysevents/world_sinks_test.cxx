#include <winsock2.h>  // before windows.h, as the server's header wants

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/chains.h"
#include "modules/aircraft.h"
#include "modules/graphics3d.h"
#include "standins/aircraft/containers_control.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/graphics3d/control.h"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/services/sysevents/test_support/session_fixture.hxx"

namespace {

using namespace velalink;
using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;

constexpr uint32_t kSubscribeEx = 0xF0000061, kUnsubscribe = 0xF0000018, kSetState = 0xF0000006,
                   kCreateSimulatedObject = 0xF000002A, kRemoveObject = 0xF000002C;

void events_and_objects(SessionMethods& methods) {
    system_events_fill(methods);
    objects_fill(methods);
}

class WorldSinks : public sysevents_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        install(events_and_objects);
        standin_graphics3d_set_world_present(1);
        standin_aircraft_containers_reset();
        standin_aircraft_reset();
        open(1, 11);
    }
    void TearDown() override {
        SessionTest::TearDown();
        standin_aircraft_containers_reset();
    }
    void subscribe(uint32_t id, const std::string& name, uint32_t flags = 0) {
        dispatch(1, Message(280, 2, kSubscribeEx, 7).put(16, id).text(20, name).put(276, flags));
    }
    // The object events sent, as "event id:object id:kind:flags".
    static std::vector<std::string> object_events() {
        std::vector<std::string> out;
        for (const Sent& m : take_sent())
            if (m.word(8) == REPLY_OBJECT_ADDED_REMOVED) {
                EXPECT_EQ(32u, m.bytes.size());
                EXPECT_EQ(0xFFFFFFFFu, m.word(12));
                out.push_back(std::to_string(m.word(16)) + ":" + std::to_string(m.word(20)) + ":" +
                              std::to_string(m.word(24)) + ":" + std::to_string(m.word(28)));
            }
        return out;
    }
};

TEST_F(WorldSinks, ANewlyCreatedHelicopterIsReportedWithKindThreeAndAgainWhenRemoved) {
    standin_aircraft_category_for_title("Bell 206", "Helicopter");
    subscribe(21, "ObjectAdded", 1);
    subscribe(22, "objectremoved");
    Message create(332, 2, kCreateSimulatedObject, 8);
    create.text(16, "Bell 206").put(328, 5u);
    dispatch(1, create);
    std::vector<Sent> sent = take_sent();
    ASSERT_EQ(2u, sent.size());  // the event as the world adds it, then the assigned id
    const uint32_t id = sent[1].word(16);
    EXPECT_EQ(REPLY_OBJECT_ADDED_REMOVED, sent[0].word(8));
    EXPECT_EQ((std::vector<uint32_t>{21, id, 3, 1}),
              (std::vector<uint32_t>{sent[0].word(16), sent[0].word(20), sent[0].word(24), sent[0].word(28)}));
    EXPECT_TRUE(sysevents_test::s.blocked.empty());  // no block check
    dispatch(1, Message(24, 2, kRemoveObject, 9).put(16, id).put(20, 6u));
    EXPECT_EQ(std::vector<std::string>{"22:" + std::to_string(id) + ":3:0"}, object_events());
}

TEST_F(WorldSinks, TheKindFollowsTheCategoryOfTheObjectsSimulation) {
    subscribe(21, "ObjectAdded");
    struct Case {
        const char* category;  // null: no simulation
        uint32_t kind;
    };
    const Case cases[] = {{"Airplane", 2}, {"Helicopter", 3}, {"Boat", 4},     {"GroundVehicle", 5},
                          {"Weapon", 6},   {"Balloon", 1},    {nullptr, 0}};
    OBJID id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category ? c.category : "none");
        const LATLONALT at{};
        standin_aircraft_container_add(++id, &at, c.category != nullptr);
        if (c.category) standin_aircraft_container_set_category(id, c.category);
        scenedb_get_world()->AddObject(ContainerByIdGet(id), 0, 0);
        const std::vector<std::string> expected =
            c.category ? std::vector<std::string>{"21:" + std::to_string(id) + ":" + std::to_string(c.kind) + ":0"}
                       : std::vector<std::string>{};
        EXPECT_EQ(expected, object_events());
        scenedb_get_world()->RemoveObject(ContainerByIdGet(id));
        EXPECT_TRUE(object_events().empty());  // no "ObjectRemoved" subscription
    }
}

TEST_F(WorldSinks, TheListenerIsRegisteredOnlyWhileTheSinkIsOn) {
    const int listeners = standin_graphics3d_world_listener_count();
    subscribe(21, "ObjectAdded");
    subscribe(22, "ObjectRemoved");
    EXPECT_EQ(listeners + 2, standin_graphics3d_world_listener_count());
    dispatch(1, Message(24, 2, kSetState, 9).put(16, 21u).put(20, 0u));
    EXPECT_EQ(listeners + 1, standin_graphics3d_world_listener_count());
    const LATLONALT at{};
    standin_aircraft_container_add(50, &at, TRUE);
    scenedb_get_world()->AddObject(ContainerByIdGet(50), 0, 0);
    EXPECT_TRUE(object_events().empty());  // switched off, still subscribed
    dispatch(1, Message(24, 2, kSetState, 9).put(16, 21u).put(20, 1u));
    dispatch(1, Message(20, 2, kUnsubscribe, 9).put(16, 22u));
    EXPECT_EQ(listeners + 1, standin_graphics3d_world_listener_count());
    scenedb_get_world()->RemoveObject(ContainerByIdGet(50));
    EXPECT_TRUE(object_events().empty());
    close(1);
    EXPECT_EQ(listeners, standin_graphics3d_world_listener_count());
    EXPECT_TRUE(dispatch_test::DispatchTest::exceptions().empty());
}

TEST_F(WorldSinks, WithoutASceneWorldTheSinkCannotBeSwitchedOn) {
    standin_graphics3d_set_world_present(0);
    subscribe(21, "ObjectAdded");  // bound, but off
    dispatch(1, Message(24, 2, kSetState, 9).put(16, 21u).put(20, 1u));
    EXPECT_EQ(std::vector<std::string>{"1/9/-1"}, dispatch_test::DispatchTest::exceptions());
    standin_graphics3d_set_world_present(1);
    dispatch(1, Message(24, 2, kSetState, 9).put(16, 21u).put(20, 1u));
    const LATLONALT at{};
    standin_aircraft_container_add(60, &at, TRUE);
    scenedb_get_world()->AddObject(ContainerByIdGet(60), 0, 0);
    EXPECT_EQ(std::vector<std::string>{"21:60:2:0"}, object_events());
    scenedb_get_world()->RemoveObject(ContainerByIdGet(60));
}

TEST_F(WorldSinks, TheFlightUnloadUnhooksTheSinksWhichCanBeSwitchedOnAgain) {
    velalink::server_globals_init();  // the server hears the simulator's events
    subscribe(21, "ObjectAdded");
    const int listeners = standin_graphics3d_world_listener_count();
    chain_execute(16, 55, nullptr);
    EXPECT_EQ(listeners - 1, standin_graphics3d_world_listener_count());
    const LATLONALT at{};
    standin_aircraft_container_add(70, &at, TRUE);
    scenedb_get_world()->AddObject(ContainerByIdGet(70), 0, 0);
    EXPECT_TRUE(object_events().empty());
    scenedb_get_world()->RemoveObject(ContainerByIdGet(70));
    dispatch(1, Message(24, 2, kSetState, 9).put(16, 21u).put(20, 1u));  // still bound
    scenedb_get_world()->AddObject(ContainerByIdGet(70), 0, 0);
    EXPECT_EQ(std::vector<std::string>{"21:70:2:0"}, object_events());
    scenedb_get_world()->RemoveObject(ContainerByIdGet(70));
    EXPECT_TRUE(dispatch_test::DispatchTest::exceptions().empty());
    velalink::server_globals_teardown();
}

}  // namespace
