#include <winsock2.h>  // before windows.h, which the stand-ins bring

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/atc/control.h"
#include "standins/facilities/control.h"
#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/traffic/control.h"
#include "standins/visualeffects/control.h"
#include "velalink/services/objects/attach.hxx"
#include "velalink/services/objects/effects.hxx"
#include "velalink/services/objects/lat_lon_alt.hxx"
#include "velalink/services/objects/leaving_objects.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/services/test_support/flight_unload_event.hxx"

namespace {

using namespace velalink;
using dispatch_test::g;
using dispatch_test::Message;
using unpack::Vector3;

constexpr uint32_t kVersion = 21;
constexpr uint32_t kNone = 0xFFFFFFFF;

TEST(LatLonAlt, ClientUnitsBecomeFixedPointAndBack) {
    EXPECT_EQ(0x00989D5600000000LL, lla_latitude_from_degrees(90.0));
    EXPECT_EQ(655474688000LL * 65536, lla_latitude_from_degrees(90.0));
    EXPECT_EQ(static_cast<int64_t>(0x8000000000000000ULL), lla_longitude_from_degrees(180.0));
    EXPECT_EQ(static_cast<int64_t>(0x8000000000000000ULL), lla_longitude_from_degrees(-180.0));
    EXPECT_EQ(19975373LL * 65536, lla_altitude_from_feet(1000.0));
    EXPECT_EQ(0, lla_latitude_from_degrees(std::nan("")));  // never an undefined conversion
    EXPECT_EQ(0u - 119304647u, angle32_from_degrees(-10.0));
    EXPECT_NE(angle32_from_degrees(350.0), angle32_from_degrees(-10.0));
    EXPECT_EQ(0x40000000u, angle32_from_degrees(90.0));
    EXPECT_NEAR(47.25, lla_latitude_degrees(lla_latitude_from_degrees(47.25)), 1e-9);
    EXPECT_NEAR(-122.5, lla_longitude_degrees(lla_longitude_from_degrees(-122.5)), 1e-9);
    EXPECT_NEAR(304.8, lla_altitude_metres(lla_altitude_from_feet(1000.0)), 1e-4);
    EXPECT_NEAR(1.0, lla_altitude_metres(0x100000000LL | 0xFFFF), 1e-12);  // the low 16 bits do not count
}

using service_test::FlightUnloadEvent;

// Real sessions on connections 1 and 2 (clients 11 and 12), the object methods installed.
class ObjectsTest : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        static const DispatchSessions kReal{find_real, [](const ClientSession*) { return kVersion; }, nullptr};
        dispatch_sessions_set(&kReal);
        SessionMethods methods;
        objects_fill(methods);
        effects_fill(methods);
        attach_fill(methods);
        session_methods_set(&methods);
        sessions()[1] = std::make_unique<ClientSession>(1, 11);
        sessions()[2] = std::make_unique<ClientSession>(2, 12);
        standin_aircraft_reset();
        standin_traffic_reset();
        standin_atc_reset();
        standin_visualeffects_reset();
        standin_graphics3d_set_world_present(1);
        standin_log_clear();
    }
    void TearDown() override {
        sessions().clear();
        standin_traffic_reset();
        DispatchTest::TearDown();
    }
    static std::map<uint32_t, std::unique_ptr<ClientSession>>& sessions() {
        static std::map<uint32_t, std::unique_ptr<ClientSession>> s;
        return s;
    }
    static ClientSession* find_real(uint32_t connection) {
        auto it = sessions().find(connection);
        return it == sessions().end() ? nullptr : it->second.get();
    }
    // The shared log as "module: call", optionally only one module's.
    static std::vector<std::string> log(const std::string& only = "") {
        std::vector<std::string> out;
        char call[512], module[64];
        for (int i = 0, n = standin_log_count(); i < n; ++i) {
            standin_log_get(i, call, sizeof call);
            standin_log_module_get(i, module, sizeof module);
            if (only.empty() || only == module) out.push_back(std::string(module) + ": " + call);
        }
        return out;
    }
    // The AssignedObjectID replies, as "connection:request/object".
    static std::vector<std::string> assigned() {
        std::vector<std::string> out;
        for (const auto& s : g.sent)
            if (s.word(8) == REPLY_ASSIGNED_OBJECT_ID) {
                EXPECT_EQ(20u, s.bytes.size());
                EXPECT_EQ(20u, s.word(0));
                EXPECT_EQ(21u, s.word(4));
                out.push_back(std::to_string(s.connection) + ":" + std::to_string(s.word(12)) + "/" +
                              std::to_string(s.word(16)));
            }
        return out;
    }
    static std::string exceptions_text() {
        std::string out;
        for (const std::string& e : exceptions()) out += e + " ";
        return out;
    }
    static void init_pos(Message& m, size_t at, double lat, double lon, double alt, double pitch, double bank,
                         double heading, uint32_t on_ground, uint32_t airspeed) {
        m.put(at, lat).put(at + 8, lon).put(at + 16, alt).put(at + 24, pitch).put(at + 32, bank);
        m.put(at + 40, heading).put(at + 48, on_ground).put(at + 52, airspeed);
    }
    static Message simulated_object(uint32_t send_id, const std::string& title, uint32_t request_id) {
        Message m(332, kVersion, 0xF000002A, send_id);
        m.text(16, title);
        init_pos(m, 272, 45.0, -90.0, 1500.0, 10.0, -20.0, 180.0, 1, 0xFFFFFFFE);
        m.put(328, request_id);
        return m;
    }
    static Message two_words(uint32_t id, uint32_t send_id, uint32_t a, uint32_t b) {
        return Message(24, kVersion, id, send_id).put(16, a).put(20, b);
    }
};

TEST_F(ObjectsTest, SimulatedObjectIsPlacedAnsweredAndRemovedOnlyByItsClient) {
    dispatch(1, simulated_object(5, "Crate", 77));
    EXPECT_EQ(std::vector<std::string>{"1:77/2"}, assigned());
    EXPECT_EQ("", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{
                  "aircraft: aircraft_create(Crate, 1, 1, 0, 0, 0, 1, 0) = 2",
                  "graphics3d: AddObject(2, 0, 0)",
                  "aircraft: SetPositionAttitude(2, {-1.5707963267948966, 1500, 0.78539816339744828}, "
                  "{0.17453292519943295, 3.1415926535897931, -0.3490658503988659}, 1, 0)",
                  "aircraft: SetClientCreated(2, 1)",
              }),
              log());
    EXPECT_EQ(1, standin_graphics3d_world_object_count());

    // Another client may neither clamp nor remove it; an unknown id is another fault.
    dispatch(2, two_words(0xF000002C, 6, 2, 0));
    dispatch(2, two_words(0xF0000065, 7, 2, 1));
    dispatch(1, two_words(0xF000002C, 8, 99, 0));
    EXPECT_EQ("25/6/1 25/7/1 3/8/1 ", exceptions_text());

    g.sent.clear();
    standin_log_clear();
    dispatch(1, two_words(0xF0000065, 9, 2, 5));
    dispatch(1, two_words(0xF000002C, 10, 2, 0));
    // Clamped, it is held at the ground's elevation where it is (sea level there).
    EXPECT_EQ((std::vector<std::string>{"aircraft: SetGroundClamp(2, 1)", "graphics3d: get_surface_info(0x10000) = 0",
                                        "graphics3d: RemoveObject(2)"}),
              log());
    EXPECT_EQ(0, standin_graphics3d_world_object_count());
    EXPECT_EQ(0u, created_objects(11).size());
    dispatch(1, two_words(0xF000002C, 11, 2, 0));  // gone: the world no longer knows it
    EXPECT_EQ("3/11/1 ", exceptions_text());
    EXPECT_EQ(1, standin_aircraft_container_count());  // every reference given back: only the user's is left
}

TEST_F(ObjectsTest, SimulatedObjectExSetsOwnerDisabledFlagAndAirspeed) {
    struct Case {
        uint32_t disabled, owner, airspeed;
        std::vector<std::string> calls;  // the aircraft calls after aircraft_create, on object 2
    };
    const Case cases[] = {
        {0, 0, 0xFFFFFFFF,
         {"SetOwner(2, 1, 1, 0)", "SetSimVar(2, 106, 88, 100, 0)"}},  // owner 0 is the user; 918 reads 0
        {1, 5, 250, {"SetSimVar(2, 802, 146, 1, 0)", "SetOwner(2, 1, 5, 0)", "SetSimVar(2, 106, 88, 250, 0)"}},
        {0, 0x80000000, 0xFFFFFFFE, {}},  // a negative owner sets none; the airspeed is left alone
    };
    for (const Case& c : cases) {
        sessions().clear();
        sessions()[1] = std::make_unique<ClientSession>(1, 11);
        standin_aircraft_reset();
        standin_log_clear();
        g.sent.clear();
        Message m(340, kVersion, 0xF000008A, 3);
        m.text(16, "Truck");
        init_pos(m, 272, 0, 0, 0, 0, 0, 0, 0, c.airspeed);
        m.put(328, 40u).put(332, c.disabled).put(336, c.owner);
        dispatch(1, m);
        std::vector<std::string> calls;
        for (const std::string& line : log("aircraft"))
            if (line.find("aircraft_create") == std::string::npos && line.find("SetPositionAttitude") == std::string::npos &&
                line.find("SetClientCreated") == std::string::npos)
                calls.push_back(line.substr(10));
        EXPECT_EQ(c.calls, calls) << c.owner;
        EXPECT_EQ(std::vector<std::string>{"1:40/2"}, assigned());
    }
}

TEST_F(ObjectsTest, FailedCreationsSendExceptionsAndNoReply) {
    standin_aircraft_set_create_fails(1);
    dispatch(1, simulated_object(3, "Crate", 1));
    Message title(332, kVersion, 0xF000002A, 4);
    title.fill(16, 256, 'x');  // no NUL
    dispatch(1, title);
    EXPECT_EQ("22/3/1 2/4/1 ", exceptions_text());
    EXPECT_TRUE(assigned().empty());
    EXPECT_EQ(0, standin_graphics3d_world_object_count());
}

TEST_F(ObjectsTest, ParkedAircraftRefusalsMapOntoTheirExceptions) {
    const std::pair<DWORD, uint32_t> refusals[] = {{1, 33}, {2, 34}, {3, 35}, {4, 36}, {5, 37}};
    ASSERT_TRUE(standin_facilities_load(nullptr, nullptr, 0));  // the world shipped beside the stand-ins
    struct EmptyWorld {
        ~EmptyWorld() { standin_facilities_load("", nullptr, 0); }
    } empty_world_after;
    auto parked = [](uint32_t send_id, const char* airport = "EGBB") {
        Message m(293, kVersion, 0xF0000027, send_id);
        m.text(16, "Airliner").text(272, "N123").text(284, airport).put(289, 600u);
        return m;
    };
    g.sent.clear();
    dispatch(1, parked(7, "KXYZ"));  // an airport the world does not hold: reason 1
    EXPECT_EQ("33/7/-1 ", exceptions_text());
    for (const auto& [reason, code] : refusals) {
        g.sent.clear();
        standin_traffic_set_parked_refusal(reason);
        dispatch(1, parked(reason));
        EXPECT_EQ(std::vector<std::string>{std::to_string(code) + "/" + std::to_string(reason) + "/-1"},
                  exceptions());
        EXPECT_TRUE(assigned().empty());
    }
    g.sent.clear();
    standin_traffic_set_parked_refusal(0);
    standin_aircraft_set_create_fails(1);  // no container, for no reason the manager names
    dispatch(1, parked(8));
    EXPECT_EQ("22/8/-1 ", exceptions_text());
    standin_aircraft_set_create_fails(0);
    dispatch(1, parked(9, "egbb"));
    EXPECT_EQ(std::vector<std::string>{"1:600/2"}, assigned());
    EXPECT_EQ("aircraft: SetClientCreated(2, 1)", log("aircraft").back());
    EXPECT_EQ(1u, created_objects(11).size());
    // It stands at the airport, and stays there.
    FACILITY_AIRPORT_ID field{};
    ASSERT_TRUE(standin_facilities_find_airport("EGBB", &field));
    standin_traffic_advance(300);
    double latitude = 0, longitude = 0;
    ASSERT_TRUE(standin_aircraft_container_number(2, 139, 65, &latitude));
    ASSERT_TRUE(standin_aircraft_container_number(2, 140, 65, &longitude));
    EXPECT_DOUBLE_EQ(field.latitude, latitude);
    EXPECT_DOUBLE_EQ(field.longitude, longitude);
}

TEST_F(ObjectsTest, FlightPlanNamesLoseOnlyAThreeLetterExtension) {
    standin_atc_add_flight_plan("route");
    const std::pair<std::string, std::string> names[] = {
        {"route.pln", "atc: Load(route) = 0"}, {"a.b", "atc: Load(a.b) = 1"},
        {"abc.de", "atc: Load(abc.de) = 1"},   {"route", "atc: Load(route) = 0"},
    };
    for (const auto& [name, load] : names) {
        standin_log_clear();
        IATCFlightPlan* plan = load_atc_flight_plan(name.c_str(), static_cast<uint32_t>(name.size()));
        EXPECT_EQ(load, log("atc").at(0));
        EXPECT_EQ(load.back() == '0', plan != nullptr) << name;
        if (plan) plan->Release();
    }
}

TEST_F(ObjectsTest, EnrouteAircraftNeedsItsFlightPlan) {
    auto enroute = [](uint32_t send_id, const char* plan) {
        Message m(564, kVersion, 0xF0000028, send_id);
        m.text(16, "Airliner").text(272, "N9").put(284, 42).text(288, plan).put(548, 0.5).put(556, 1u);
        m.put(560, 70u);
        return m;
    };
    standin_atc_add_flight_plan("C:\\Plans\\KSEA-KPDX");
    dispatch(1, enroute(3, "missing.pln"));
    EXPECT_EQ("23/3/-1 ", exceptions_text());
    dispatch(1, enroute(4, "C:\\Plans\\KSEA-KPDX.pln"));
    EXPECT_EQ(std::vector<std::string>{"1:70/2"}, assigned());
    EXPECT_EQ("traffic: CreateEnrouteATCAircraft(Airliner, N9, 42, plan, 0.5, 1) = 2", log("traffic").back());
}

TEST_F(ObjectsTest, UncontrolledAircraftGetsTheFixedPointPosition) {
    Message m(344, kVersion, 0xF0000029, 3);
    m.text(16, "Glider").text(272, "G-ABCD");
    init_pos(m, 284, 90.0, 180.0, 1000.0, 0.0, 90.0, -10.0, 7, 120);
    m.put(340, 5u);
    dispatch(1, m);
    EXPECT_EQ((std::vector<std::string>{"traffic: CreateUncontrolledAircraft(Glider, G-ABCD, 1, {0x00989D5600000000, "
                                        "0x8000000000000000, 0x00000130CCCD0000, 0x00000000, 0x40000000, "
                                        "0xF8E38E39}) = 2"}),
              log("traffic"));
    EXPECT_EQ("aircraft: SetSimVar(2, 106, 88, 120, 0)", log("aircraft").at(1));
    EXPECT_EQ(std::vector<std::string>{"1:5/2"}, assigned());
}

TEST_F(ObjectsTest, ReleasingAIControlChecksTheObjectAndItsController) {
    IAircraftContainer* plain = aircraft_create("Crate", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // id 2
    IAircraftContainer* flown = aircraft_create("Airliner", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // id 3
    ASSERT_EQ(1, standin_aircraft_give_ai_controller(3, 0));
    standin_log_clear();
    dispatch(1, two_words(0xF000002B, 1, 0, 0));       // 0 is not the user's object here
    dispatch(1, two_words(0xF000002B, 2, 1, 0));       // the user's object
    dispatch(1, two_words(0xF000002B, 3, 50, 0));      // unknown
    dispatch(1, two_words(0xF000002B, 4, 2, 0));       // no controller
    dispatch(1, two_words(0xF000002B, 5, 3, 0));
    dispatch(1, Message(28, kVersion, 0xF000008B, 6).put(16, 3u).put(24, 1u));
    dispatch(1, Message(28, kVersion, 0xF000008B, 7).put(16, 3u).put(24, 1u));  // dropped already
    EXPECT_EQ("24/1/1 24/2/1 24/3/1 1/4/1 1/7/1 ", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{"aircraft: ReleaseControl(3, 1, 1)", "aircraft: DropAIController(3, 0)"}),
              log());
    plain->Release();
    flown->Release();
}

TEST_F(ObjectsTest, FlightPlanGoesToTheAIControllerThatTakesPlans) {
    standin_atc_add_flight_plan("route");
    IAircraftContainer* plain = aircraft_create("Crate", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);     // 2
    IAircraftContainer* no_plans = aircraft_create("Crate", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // 3
    IAircraftContainer* flown = aircraft_create("Jet", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);       // 4
    standin_aircraft_give_ai_controller(3, 0);
    standin_aircraft_give_ai_controller(4, 1);
    auto plan = [](uint32_t send_id, uint32_t object, const char* name) {
        return Message(284, kVersion, 0xF000002D, send_id).put(16, object).text(20, name);
    };
    dispatch(1, plan(1, 4, "other.pln"));
    dispatch(1, plan(2, 50, "route.pln"));
    dispatch(1, plan(3, 2, "route.pln"));
    dispatch(1, plan(4, 3, "route.pln"));
    standin_log_clear();
    dispatch(1, plan(5, 4, "route.pln"));
    EXPECT_EQ("23/1/2 24/2/1 1/3/1 24/4/1 ", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{"atc: Load(route) = 0", "aircraft: SetFlightPlan(4, plan)"}), log());
    plain->Release();
    no_plans->Release();
    flown->Release();
}

// A session's objects leave the world a piece at a time as it ends: the first piece at once, at least one a frame
// after, counted towards all clients' objects until gone; a flight that unloads takes what is left at once.
TEST_F(ObjectsTest, AnEndedSessionsObjectsLeaveAPieceAFrameCountedUntilGone) {
    constexpr int kMade = 1000;
    FlightUnloadEvent unload;
    for (bool unloads : {false, true}) {
        sessions()[1] = std::make_unique<ClientSession>(1, 11);
        for (int i = 0; i < kMade; ++i) dispatch(1, simulated_object(uint32_t(i + 1), "Crate", uint32_t(i + 1)));
        ASSERT_EQ(kMade, standin_graphics3d_world_object_count());
        ASSERT_EQ("", exceptions_text());
        sessions().erase(1);
        int left = standin_graphics3d_world_object_count();
        EXPECT_LE(left, kMade - int(kObjectsLeavingAPiece));
        EXPECT_EQ(size_t(left), objects_leaving());
        if (unloads) {
            unload.fire();
            EXPECT_EQ(0, standin_graphics3d_world_object_count());
            EXPECT_EQ(0u, objects_leaving());
        }
        for (int frame = 0; left > 0 && frame <= kMade / int(kObjectsLeavingAPiece); ++frame) {
            chain_execute(1, 0, nullptr);
            const int now = standin_graphics3d_world_object_count();
            EXPECT_LE(now, std::max(0, left - int(kObjectsLeavingAPiece))) << frame;
            EXPECT_EQ(size_t(now), objects_leaving());
            left = now;
        }
        EXPECT_EQ(0, left);
        EXPECT_EQ(1, standin_aircraft_container_count());  // every reference given back: only the user's is left
    }
}

TEST_F(ObjectsTest, FlightUnloadRemovesWhatEveryClientCreatedAndTheSessionEndTheRest) {
    FlightUnloadEvent unload;
    dispatch(1, simulated_object(1, "A", 1));
    dispatch(1, simulated_object(2, "B", 2));
    dispatch(2, simulated_object(3, "C", 3));
    EXPECT_EQ(3, standin_graphics3d_world_object_count());
    standin_log_clear();
    unload.fire();
    EXPECT_EQ(3u, log("graphics3d").size());
    EXPECT_EQ(0, standin_graphics3d_world_object_count());
    EXPECT_EQ(0u, created_objects(11).size());
    EXPECT_EQ(0u, created_objects(12).size());
    // The next flight's objects belong to the session until it ends.
    dispatch(1, simulated_object(4, "D", 4));
    EXPECT_EQ(1, standin_graphics3d_world_object_count());
    sessions().erase(1);  // the session of client 11 ends
    EXPECT_EQ(0, standin_graphics3d_world_object_count());
    EXPECT_EQ(1, standin_aircraft_container_count());
}

TEST_F(ObjectsTest, ObjectTheWorldNoLongerHoldsStillLeavesTheSet) {
    IAircraftContainer* loose = aircraft_create("Loose", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
    {
        ClientWorldObjectSet set;
        EXPECT_TRUE(set.Add(loose));
        EXPECT_FALSE(set.Add(loose));  // one reference however often
        EXPECT_TRUE(set.Contains(loose));
        EXPECT_FALSE(set.Contains(nullptr));
    }  // not in the world: ending the set must not wait for a removal report
    EXPECT_EQ(0u, loose->Release());
}

// A removal notice from a source that does not offer the object.
struct OpaqueSource : IUnknown {
    HRESULT __stdcall QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return 1; }
    ULONG __stdcall Release() override { return 1; }
};

TEST_F(ObjectsTest, SetHandsItsObjectsToASavedFlightAndIgnoresNoticesWithoutObject) {
    dispatch(1, simulated_object(1, "A", 1));
    dispatch(1, simulated_object(2, "B", 2));
    ClientWorldObjectSet& set = created_objects(11);
    OpaqueSource opaque;
    EXPECT_EQ(E_NOINTERFACE, set.OnObjectRemoved(&opaque));
    EXPECT_EQ(2u, set.size());
    standin_log_clear();
    ASSERT_NE(nullptr, system_event_hooks().register_created_objects);  // installed with the methods
    system_event_hooks().register_created_objects(sessions()[1].get());
    std::vector<std::string> saved = log();
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ((std::vector<std::string>{"scenario: Scenario_RegisterForSerialization(2)",
                                        "scenario: Scenario_RegisterForSerialization(3)"}),
              saved);
}

TEST_F(ObjectsTest, ChangeVehicleReplacesTheUserVehicleWithoutReply) {
    dispatch(1, Message(144, kVersion, 0xF0000044, 3).text(16, "Biplane"));
    EXPECT_EQ((std::vector<std::string>{"aircraft: aircraft_create_user(Biplane, null, null)",
                                        "scenario: create_temp_scenario()"}),
              log());
    EXPECT_TRUE(g.sent.empty());
}

TEST_F(ObjectsTest, AssignedObjectIdIsTracedAtVerbose) {
    trace_level = TRACE_LEVEL_VERBOSE;
    dispatch(1, simulated_object(1, "A", 31));
    trace_level = TRACE_LEVEL_OFF;
    EXPECT_NE(std::string::npos, g.trace.find("AssignedObjectID: RequestID=31  ObjectID=2")) << g.trace;
}

Message effect(uint32_t send_id, const char* name, uint32_t attach, uint32_t object, int32_t duration) {
    Message m(336, kVersion, 0xF0000068, send_id);
    m.text(16, name).put(272, 90.0).put(280, 180.0).put(288, 1000.0);
    m.put(296, 1.5).put(304, -2.0).put(312, 0.25).put(320, attach).put(324, object).put(328, 100 + send_id);
    m.put(332, duration);
    return m;
}

TEST_F(ObjectsTest, EffectsAreDescribedAnsweredAndKeptUntilRemoved) {
    dispatch(1, effect(1, "smoke", 1, 0, 10));
    dispatch(1, effect(2, "fire", 0, 7, -5));
    dispatch(1, effect(3, "!unknown", 1, 2, 0));
    EXPECT_EQ((std::vector<std::string>{
                  "visualeffects: LoadLibraryEffectEx(smoke, object 1, mode 0, position null, offset {1.5, -2, "
                  "0.25}, duration 1/10, null) = 0, id 1",
                  "visualeffects: LoadLibraryEffectEx(fire, object 0, mode 3, position {0x00989D5600000000, "
                  "0x8000000000000000, 0x00000130CCCD0000}, offset {1.5, -2, 0.25}, duration 0/0, null) = 0, id 2",
                  "visualeffects: LoadLibraryEffectEx(!unknown, object 2, mode 0, position null, offset {1.5, -2, "
                  "0.25}, duration 0/0, null) = -1, id 0",
              }),
              log());
    // The failure is reported, then answered with effect id 0 all the same.
    ASSERT_EQ(4u, g.sent.size());
    EXPECT_EQ(1u, g.sent[2].word(8));
    EXPECT_EQ("1/3/1 ", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{"1:101/1", "1:102/2", "1:103/0"}), assigned());

    standin_log_clear();
    dispatch(1, Message(20, kVersion, 0xF0000069, 4).put(16, 9u));  // never created: asked all the same
    dispatch(1, Message(20, kVersion, 0xF0000069, 5).put(16, 1u));
    EXPECT_EQ((std::vector<std::string>{"visualeffects: Visualfx_RemoveAnimationByEffectID(9) = -1",
                                        "visualeffects: Visualfx_RemoveAnimationByEffectID(1) = 0"}),
              log());
    EXPECT_FALSE(client_effects(11).contains(1));
    EXPECT_TRUE(client_effects(11).contains(2));
}

TEST_F(ObjectsTest, EffectsOfAnUnloadedFlightOrEndedSessionAreRemoved) {
    FlightUnloadEvent unload;
    dispatch(1, effect(1, "a", 1, 0, 0));
    dispatch(1, effect(2, "b", 1, 0, 0));
    dispatch(2, effect(3, "c", 1, 0, 0));
    EXPECT_EQ(3, standin_visualeffects_running_count());
    standin_log_clear();
    unload.fire();
    // Client 11's two, smallest id first, then client 12's one.
    EXPECT_EQ((std::vector<std::string>{"visualeffects: Visualfx_RemoveAnimationByEffectID(1) = 0",
                                        "visualeffects: Visualfx_RemoveAnimationByEffectID(2) = 0",
                                        "visualeffects: Visualfx_RemoveAnimationByEffectID(3) = 0"}),
              log());
    EXPECT_EQ(0, standin_visualeffects_running_count());
    EXPECT_TRUE(client_effects(11).empty());
    EXPECT_TRUE(client_effects(12).empty());
    dispatch(2, effect(4, "d", 1, 0, 0));
    standin_log_clear();
    sessions().erase(2);
    EXPECT_EQ(std::vector<std::string>{"visualeffects: Visualfx_RemoveAnimationByEffectID(4) = 0"}, log());
    EXPECT_EQ(0, standin_visualeffects_running_count());
}

TEST_F(ObjectsTest, WeaponsGoToTheWeaponSystemOfTheObject) {
    IAircraftContainer* unarmed = aircraft_create("Crate", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // 2
    IAircraftContainer* no_sim = aircraft_create("Crate", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);   // 3
    standin_aircraft_remove_weapon_system(2);
    standin_aircraft_remove_sim(3);
    standin_log_clear();
    auto attach = [](uint32_t send_id, uint32_t object) {
        return Message(284, kVersion, 0xF000006A, send_id).text(16, "Cannon").put(272, object).put(276, 2u).put(280, 150u);
    };
    auto clear = [](uint32_t send_id, uint32_t object) {
        return Message(20, kVersion, 0xF000006B, send_id).put(16, object);
    };
    dispatch(1, attach(1, 0));
    dispatch(1, attach(2, 50));
    dispatch(1, attach(3, 2));
    dispatch(1, attach(4, 3));
    dispatch(1, clear(5, 0));
    dispatch(1, clear(6, 50));
    dispatch(1, clear(7, 2));
    dispatch(1, Message(28, kVersion, 0xF000008C, 8).put(16, 4u).put(20, 5u).put(24, 6u));
    EXPECT_EQ("3/2/2 24/3/2 24/4/2 3/6/1 24/7/1 ", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{"aircraft: AttachWeapon(1, 2, Cannon, 150, 150, (None))",
                                        "aircraft: SetSourceText(1, VelaLink-Defined/16)",
                                        "aircraft: SetOwnerText(1, VelaLink-Defined)",
                                        "aircraft: ClearAllWeapons(1)",
                                        "vehiclesim: ReportWeaponInflictedDamage(4, 5, 6)"}),
              log());
    EXPECT_TRUE(assigned().empty());
    unarmed->Release();
    no_sim->Release();
}

TEST(AttachPoints, EulerAnglesOfATransform) {
    MATRIXF32 m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    EulerAngles a = euler_from_matrix(m);
    EXPECT_EQ(0.0, a.pitch);
    EXPECT_EQ(0.0, a.bank);
    EXPECT_EQ(0.0, a.heading);

    MATRIXF32 steep = {};
    steep.m[9] = 0.999f;
    steep.m[0] = 0.5f;
    steep.m[4] = -0.5f;
    steep.m[1] = 1.0f;  // ignored in the near-vertical branch
    a = euler_from_matrix(steep);
    EXPECT_EQ(0.0, a.bank);
    EXPECT_NEAR(std::atan2(0.5, 0.5), a.heading, 1e-6);
    EXPECT_NEAR(-std::asin(0.999), a.pitch, 1e-6);
    steep.m[9] = 0.998f;  // the normal branch
    steep.m[5] = 1.0f;
    steep.m[10] = 1.0f;
    a = euler_from_matrix(steep);
    EXPECT_NEAR(std::atan2(1.0, 1.0), a.bank, 1e-6);

    // Angles put into the rotation come back out.
    MATRIXF32 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    matrix_rotate(&r, 0.3, -0.2, 1.1);
    a = euler_from_matrix(r);
    EXPECT_NEAR(0.3, a.pitch, 1e-5);
    EXPECT_NEAR(-0.2, a.bank, 1e-5);
    EXPECT_NEAR(1.1, a.heading, 1e-5);
}

double double_at(const dispatch_test::Sent& s, size_t offset) {
    double v = 0;
    std::memcpy(&v, s.bytes.data() + offset, sizeof v);
    return v;
}

Message attach_point(uint32_t send_id, uint32_t object, const char* name, uint32_t world) {
    return Message(284, kVersion, 0xF00000AE, send_id).put(16, 500 + send_id).put(20, object).text(24, name).put(280, world);
}

TEST_F(ObjectsTest, AttachPointAnswersItsOffsetAndAngles) {
    IAircraftContainer* object = aircraft_create("Carrier", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // 2
    float gear[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};                             // 1 m along x
    ASSERT_EQ(1, standin_aircraft_add_attach_point(2, "gear", gear));
    dispatch(1, attach_point(1, 2, "gear", 0));
    ASSERT_EQ(1u, g.sent.size());
    const dispatch_test::Sent& r = g.sent[0];
    ASSERT_EQ(116u, r.bytes.size());
    EXPECT_EQ(116u, r.word(0));
    EXPECT_EQ(21u, r.word(4));
    EXPECT_EQ(58u, r.word(8));
    EXPECT_EQ(501u, r.word(12));
    EXPECT_EQ(0u, r.word(16));
    EXPECT_EQ(3.280839895013123, double_at(r, 20));
    for (size_t at = 28; at < 68; at += 8) EXPECT_EQ(0.0, double_at(r, at)) << at;  // pitch is -asin(0): -0
    for (size_t at = 68; at < 116; at += 4) EXPECT_EQ(0u, r.word(at)) << at;  // without world coordinates

    g.sent.clear();
    dispatch(1, attach_point(2, 0, "gear", 0));  // 0 is looked up as it is
    dispatch(1, attach_point(3, 2, "", 0));
    dispatch(1, attach_point(4, 2, "wing", 0));
    standin_aircraft_remove_sim(2);
    dispatch(1, attach_point(5, 2, "gear", 1));
    standin_aircraft_remove_attach_points(2);
    dispatch(1, attach_point(6, 2, "gear", 0));
    Message unterminated = attach_point(7, 2, "", 0);
    unterminated.fill(24, 256, 'g');
    dispatch(1, unterminated);
    EXPECT_EQ("3/2/2 1/3/3 1/4/3 3/5/2 3/6/2 2/7/3 ", exceptions_text());
    EXPECT_EQ(6u, g.sent.size());  // exceptions only
    object->Release();
}

TEST_F(ObjectsTest, AttachPointInTheWorldFollowsTheObject) {
    IAircraftContainer* object = aircraft_create("Carrier", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // 2
    ASSERT_EQ(1, standin_aircraft_place(2, 0, 0, lla_shift16(1000LL * 65536), 0.0, 0.0, 0.5, 0));
    MATRIXF32 mast = {};
    mast.m[0] = mast.m[5] = mast.m[10] = mast.m[15] = 1.0f;
    matrix_rotate(&mast, 0.0, 0.0, 0.25);
    mast.m[13] = 2.0f;  // 2 m up
    standin_aircraft_add_attach_point(2, "mast", mast.m);
    dispatch(1, attach_point(1, 2, "mast", 1));
    ASSERT_EQ(1u, g.sent.size()) << exceptions_text();
    const dispatch_test::Sent& r = g.sent[0];
    EXPECT_NEAR(2.0 * 3.280839895013123, double_at(r, 28), 1e-9);
    EXPECT_NEAR(0.25, double_at(r, 60), 1e-6);       // local heading
    EXPECT_NEAR(0.0, double_at(r, 68), 1e-12);       // latitude
    EXPECT_NEAR(0.0, double_at(r, 76), 1e-12);       // longitude
    EXPECT_NEAR(1002.0 * 3.280839895013123, double_at(r, 84), 1e-6);
    EXPECT_NEAR(0.0, double_at(r, 92), 1e-6);        // world pitch
    EXPECT_NEAR(0.75, double_at(r, 108), 1e-5);      // world heading
    object->Release();
}

TEST_F(ObjectsTest, AttachingObjectsPassesOffsetsAndReorderedRotations) {
    ASSERT_EQ(1, standin_aircraft_place(1, 0, 0, 0, 0, 0, 0, 3));  // the user's object, network mode 3
    Message attach(376, kVersion, 0xF0000062, 1);
    attach.put(16, 0u).put(20, Vector3{1, 2, 3}).put(44, Vector3{10, 20, 30}).text(68, "Banner");
    attach.put(324, Vector3{4, 5, 6}).put(348, Vector3{40, 50, 60}).put(372, 81u);
    dispatch(1, attach);
    EXPECT_EQ((std::vector<std::string>{
                  "aircraft: aircraft_create(Banner, 1, 1, 0, 0, 3, 1, 0) = 2",
                  "graphics3d: AddObject(2, 0, 0)",
                  "aircraft: AttachChild(1, {1, 2, 3}, {10, 30, 20}, 2, {4, 5, 6}, {40, 60, 50})",
                  "aircraft: SetClientCreated(2, 1)",
              }),
              log());
    EXPECT_EQ(std::vector<std::string>{"1:81/2"}, assigned());
    EXPECT_TRUE(created_objects(11).Contains(ContainerByIdGet(2)));

    Message pair(120, kVersion, 0xF0000063, 2);
    pair.put(16, 2u).put(20, Vector3{1, 1, 1}).put(44, Vector3{1, 2, 3}).put(68, 0u);
    standin_log_clear();
    dispatch(1, pair);
    dispatch(1, Message(pair).put(12, 3u).put(16, 60u));
    dispatch(1, Message(pair).put(12, 4u).put(68, 60u));
    attach.put(12, 5u).put(16, 60u);
    dispatch(1, attach);
    attach.put(12, 6u).put(16, 0u);
    standin_aircraft_set_create_fails(1);
    dispatch(1, attach);
    dispatch(1, two_words(0xF0000064, 7, 0, 1));  // both the user's object
    dispatch(1, two_words(0xF0000064, 8, 60, 2));
    dispatch(1, two_words(0xF0000064, 9, 0, 2));
    EXPECT_EQ("3/3/1 3/4/4 3/5/1 22/6/4 3/7/2 3/8/1 ", exceptions_text());
    EXPECT_EQ((std::vector<std::string>{"aircraft: AttachChild(2, {1, 1, 1}, {1, 3, 2}, 1, {0, 0, 0}, {0, 0, 0})",
                                        "aircraft: aircraft_create(Banner, 1, 1, 0, 0, 3, 1, 0) = 0",
                                        "aircraft: ReleaseAttached(1, 2)"}),
              log());
    standin_aircraft_place(1, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

namespace {

TEST_F(ObjectsTest, AChildOrAnAttachPointsObjectWithoutItsSimulationPartsIsRefused) {
    // A created child without a simulation: nothing attached, nothing kept, no reply.
    standin_aircraft_set_create_without_sim(1);
    Message attach(376, kVersion, 0xF0000062, 1);
    attach.put(16, 0u).text(68, "Banner").put(372, 81u);
    dispatch(1, attach);
    standin_aircraft_set_create_without_sim(0);
    EXPECT_EQ("22/1/4 ", exceptions_text());
    EXPECT_TRUE(assigned().empty());
    EXPECT_EQ(std::vector<std::string>{"aircraft: aircraft_create(Banner, 1, 1, 0, 0, 0, 1, 0) = 2"}, log());
    EXPECT_EQ(0, standin_graphics3d_world_object_count());
    EXPECT_EQ(1, standin_aircraft_container_count());  // the child was let go

    // The world part of an attach point whose object's simulation answers no position.
    IAircraftContainer* object = aircraft_create("Carrier", 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);  // 3
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(1, standin_aircraft_add_attach_point(3, "mast", identity));
    ASSERT_EQ(1, standin_aircraft_set_position_missing(3, 1));
    g.sent.clear();
    dispatch(1, attach_point(2, 3, "mast", 1));
    EXPECT_EQ("3/2/2 ", exceptions_text());
    EXPECT_EQ(1u, g.sent.size());  // the exception only
    dispatch(1, attach_point(3, 3, "mast", 0));  // the local part needs no position
    ASSERT_EQ(2u, g.sent.size());
    EXPECT_EQ(58u, g.sent[1].word(8));
    object->Release();
}

// A further container's variables against a plain model of their rules, over random writes, placements (the
// traffic's moves) and reads: the last write of a kind of unit (length, angle, speed) is read in every unit of
// that kind, a unit of no kind only as written; a value infinite in some unit of its kind is refused; a
// placement writes latitude and longitude in degrees, altitude in feet and heading in radians, and the
// position follows once all three are known; the title (500) is a text and takes no number.
TEST(AircraftVariables, WritesPlacementsAndReadsAnswerAsThePlainRulesSay) {
    using Key = std::pair<DWORD, int>;
    std::map<Key, double> exact;                        // (variable, units) as written
    std::map<DWORD, std::pair<int, double>> last_kind;  // variable: the last write of a unit of a kind
    const auto write = [&](DWORD variable, int units, double value) {
        if (variable == 500 || !standin::finite_in_every_unit(value, units)) return;
        const int kind = standin::unit_scale(units).kind;
        if (kind >= 0) {
            for (auto it = exact.begin(); it != exact.end();)
                it = it->first.first == variable && standin::unit_scale(it->first.second).kind == kind
                         ? exact.erase(it)
                         : std::next(it);
            last_kind[variable] = {units, value};
        }
        exact[{variable, units}] = value;
    };
    const auto read = [&](DWORD variable, int units, double* value) {
        if (auto it = exact.find({variable, units}); it != exact.end()) return *value = it->second, true;
        const standin::UnitScale asked = standin::unit_scale(units);
        auto it = last_kind.find(variable);
        if (asked.kind < 0 || it == last_kind.end()) return false;
        const standin::UnitScale given = standin::unit_scale(it->second.first);
        if (given.kind != asked.kind) return false;
        *value = it->second.second * given.scale / asked.scale;
        return true;
    };
    constexpr OBJID kId = 40;
    standin_aircraft_container_add(kId, nullptr, TRUE);
    const DWORD variables[] = {139, 140, 141, 146, 104, 106, 500};
    const int units[] = {0, 1, 2, 65, 66, 75, 85, 99};
    const double values[] = {0.0, 1.5, -47.25, 120.0, 1e300, -1e-9, 359.9};
    unsigned seed = 12345;
    const auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int step = 0; step < 3000; ++step) {
        const DWORD variable = variables[next(7)];
        const int unit = units[next(8)];
        const double value = values[next(7)] * (1.0 + next(100) / 7.0);
        switch (next(3)) {
            case 0:
                standin_aircraft_container_set_number(kId, variable, unit, value);
                write(variable, unit, value);
                break;
            case 1: {
                const double latitude = values[next(7)] / 4, longitude = values[next(7)],
                             feet = values[next(7)] * 10, heading = values[next(7)];
                standin_aircraft_container_place_degrees(kId, latitude, longitude, feet, heading);
                write(139, 65, latitude), write(140, 65, longitude), write(141, 1, feet);
                write(146, 66, heading * 0.017453292519943295);
                break;
            }
            default: break;
        }
        for (DWORD v : variables) {
            for (int u : units) {
                double got = 0, want = 0;
                const bool expected = read(v, u, &want);
                ASSERT_EQ(expected, standin_aircraft_container_number(kId, v, u, &got) != FALSE)
                    << "step " << step << ": variable " << v << " in units " << u;
                if (expected) {
                    ASSERT_EQ(want, got) << "step " << step << ": variable " << v << " in units " << u;
                }
            }
        }
    }
    standin_aircraft_container_remove(kId);
}

}  // namespace
