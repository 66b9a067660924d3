#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/utility.h"
#include "platform/threads/chains.hxx"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "standins/vehiclesim/control.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/events/client_events.hxx"
#include "velalink/services/extsim/external_sims.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/test_support/service_fixture.hxx"

namespace {

using namespace velalink;
using service_test::g;
using service_test::kVersion;
using service_test::Message;
using service_test::Sent;
using dispatch_test::value_at;

constexpr GUID kSim = {0xCAFE0001, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kOther = {0xCAFE0002, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr int32_t kA = 1, kB = 2;  // connections; client numbers are 100 more
constexpr uint32_t kNone = 0xFFFFFFFF;

Message registration(uint32_t id, const GUID& sim, uint32_t mask = 3, uint32_t define_id = kNone) {
    Message m(40, kVersion, id, 1);
    m.put(16, sim).put(32, mask).put(36, define_id);
    return m;
}
Message register_sim(const GUID& sim, uint32_t define_id = kNone) { return registration(0xF0000056, sim, 3, define_id); }
Message register_secondary(const GUID& sim) { return registration(0xF0000058, sim); }
Message unregistration(uint32_t id, const GUID& sim) {
    Message m(32, kVersion, id, 2);
    m.put(16, sim);
    return m;
}
Message attach(uint32_t object_id, const GUID& sim, const char* params, uint32_t count) {
    Message m(2088, kVersion, 0xF000005A, 3);
    m.put(16, object_id).put(20, sim).text(36, params).put(2084, count);
    return m;
}
Message detach(uint32_t object_id, const GUID& sim) {
    Message m(36, kVersion, 0xF000005B, 4);
    m.put(16, object_id).put(20, sim);
    return m;
}
Message ai_create(const char* title, uint32_t request_id, const GUID& sim, const char* params, uint32_t count) {
    Message m(2400, kVersion, 0xF000005C, 5);
    m.text(16, title);
    const double position[6] = {10.0, 20.0, 3000.0, 90.0, 0.0, 180.0};  // degrees and feet
    for (int i = 0; i < 6; ++i) m.put(272 + 8 * i, position[i]);
    m.put(320, 1u).put(324, 0xFFFFFFFEu);  // on the ground, airspeed left alone
    m.put(328, request_id).put(332, sim).text(348, params).put(2396, count);
    return m;
}
Message change_vehicle(const char* title, const GUID& sim, const char* params, uint32_t count) {
    Message m(2340, kVersion, 0xF000005D, 6);
    m.text(16, title).put(272, sim).text(288, params).put(2336, count);
    return m;
}
Message add_datum(uint32_t define_id, const char* name, const char* units, uint32_t type) {
    Message m(544, kVersion, 0xF000000C, 7);
    m.put(16, define_id).text(20, name).text(276, units).put(532, type).put(536, 0.0f).put(540, kNone);
    return m;
}
Message map_event(uint32_t event_id, const char* name) {
    Message m(276, kVersion, 0xF0000004, 8);
    m.put(16, event_id).text(20, name);
    return m;
}
Message block_timeout(float seconds) {
    Message m(20, kVersion, 0xF0000060, 9);
    m.put(16, seconds);
    return m;
}

bool carries(const Sent& s, const GUID& sim) { return std::memcmp(s.bytes.data() + 12, &sim, 16) == 0; }

void fill_families(SessionMethods& methods) {
    requests_service_fill(methods);
    data_definitions_fill(methods);
    client_events_fill(methods);
    objects_fill(methods);
    external_sims_fill(methods);
}

std::vector<std::string> vehiclesim_log() {
    std::vector<std::string> out;
    const std::vector<std::string> calls = standin::read_texts(standin_log_count, standin_log_get);
    const std::vector<std::string> modules = standin::read_texts(standin_log_count, standin_log_module_get);
    for (size_t i = 0; i < calls.size() && i < modules.size(); ++i)
        if (modules[i] == "vehiclesim" && calls[i].rfind("read_variable", 0) != 0 &&
            calls[i].rfind("UserSimGet", 0) != 0)
            out.push_back(calls[i]);
    return out;
}

class ExternalSimTest : public service_test::ServiceTest {
protected:
    void SetUp() override {
        platform::chain_system_init();
        SetUpFamily(fill_families);
        standin_vehiclesim_manager_reset();
        standin_aircraft_reset();
        standin_aircraft_containers_reset();
        standin_graphics3d_set_world_present(1);
        open(kA);
        open(kB);
        standin_log_clear();
    }
    void TearDown() override {
        ServiceTest::TearDown();
        standin_vehiclesim_manager_reset();
        platform::chain_system_shutdown();
    }
    // A session whose synchronous blocks time out quickly: nobody answers in these tests.
    static void open(int32_t connection) {
        open_session(connection);
        dispatch(connection, block_timeout(0.01f));
    }
    // The messages to the connection other than exceptions.
    static std::vector<Sent> to(int32_t connection) {
        std::vector<Sent> out;
        for (const Sent& s : g.sent)
            if (s.connection == connection && s.word(8) != REPLY_EXCEPTION) out.push_back(s);
        return out;
    }
    static std::vector<std::string> exceptions_to(int32_t connection) {
        std::vector<std::string> out;
        for (const Sent& s : g.sent)
            if (s.connection == connection && s.word(8) == REPLY_EXCEPTION)
                out.push_back(std::to_string(s.word(12)) + "/" + std::to_string(static_cast<int>(s.word(20))));
        return out;
    }
};

TEST_F(ExternalSimTest, EachCallbackSendsItsMessageBlocksUntilTheClientAnswersAndIsTraced) {
    dispatch(kA, register_sim(kSim));
    ASSERT_EQ(std::vector<std::string>{"RegisterExternalSim(CAFE0001, 3, 4294967295) = 0x00000000"}, vehiclesim_log());
    trace_level = TRACE_LEVEL_VERBOSE;

    struct Text {
        const char* text;
        uint32_t size;
    };
    const Text texts[] = {{nullptr, 45}, {"", 45}, {"abcd", 49}, {"abcdefg", 49}, {"abcdefgh", 53}};
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text ? t.text : "null");
        g.sent.clear();
        ASSERT_EQ(1, standin_vehiclesim_fire_create(&kSim, 7, 11, 22, t.text));
        ASSERT_EQ(1u, to(kA).size());
        const Sent m = to(kA)[0];
        EXPECT_EQ((std::vector<uint32_t>{t.size, REPLY_EXTERNAL_SIM_CREATE, 7, 11, 22}),
                  (std::vector<uint32_t>{m.word(0), m.word(8), m.word(28), m.word(32), m.word(36)}));
        EXPECT_TRUE(carries(m, kSim));
        EXPECT_EQ(std::string(t.text ? t.text : ""), std::string(reinterpret_cast<const char*>(m.bytes.data() + 40)));
        EXPECT_EQ(std::vector<std::string>{"38/-1"}, exceptions_to(kA));  // the block was held, then timed out
    }
    std::string long_text(2048, 'x');  // no NUL within the bound: empty
    g.sent.clear();
    standin_vehiclesim_fire_create(&kSim, 7, 0, 0, long_text.c_str());
    EXPECT_EQ(45u, to(kA)[0].word(0));

    g.sent.clear();
    ASSERT_EQ(1, standin_vehiclesim_fire_destroy(&kSim, 8));
    ASSERT_EQ(1, standin_vehiclesim_fire_location_changed(&kSim, 9, 1.5, -2.5, 3.25, 44, 55));
    ASSERT_EQ(1, standin_vehiclesim_fire_simulate(&kSim, 1, 0.125, 66));
    const std::vector<Sent> m = to(kA);
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ((std::vector<uint32_t>{32, REPLY_EXTERNAL_SIM_DESTROY, 8}),
              (std::vector<uint32_t>{m[0].word(0), m[0].word(8), m[0].word(28)}));
    EXPECT_EQ((std::vector<uint32_t>{64, REPLY_EXTERNAL_SIM_LOCATION_CHANGED, 9, 44, 55}),
              (std::vector<uint32_t>{m[1].word(0), m[1].word(8), m[1].word(28), m[1].word(56), m[1].word(60)}));
    EXPECT_EQ((std::vector<double>{1.5, -2.5, 3.25}),
              (std::vector<double>{value_at<double>(m[1], 32), value_at<double>(m[1], 40), value_at<double>(m[1], 48)}));
    // Without a definition: exactly 56 bytes, no datums.
    EXPECT_EQ((std::vector<uint32_t>{56, REPLY_EXTERNAL_SIM_SIMULATE, 1, 66, kNone, 0, 0}),
              (std::vector<uint32_t>{m[2].word(0), m[2].word(8), m[2].word(28), m[2].word(40), m[2].word(44),
                                     m[2].word(48), m[2].word(52)}));
    EXPECT_EQ(0.125, value_at<double>(m[2], 32));
    for (const Sent& s : m) EXPECT_TRUE(carries(s, kSim));
    EXPECT_EQ(3u, exceptions_to(kA).size());
    for (const char* line : {"External Sim Create: dwObjectID=7", "External Sim Destroy: dwObjectID=8",
                             "External Sim Location Changed: dwObjectID=9",
                             "External Sim Simulate: ObjectID=1  DefineID=-1  dwSize=56"})
        EXPECT_NE("", service_test::trace_line(line)) << line;
}

TEST_F(ExternalSimTest, SimulateCarriesTheDatumsOfTheRegisteredDefinitionOrReportsWhyNot) {
    standin_aircraft_object_set_number(STANDIN_SIMVAR_PLANE_ALTITUDE, UNITS_FEET, 0, 1234.6);
    dispatch(kA, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_INT32));
    dispatch(kA, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    dispatch(kA, register_sim(kSim, 5));
    dispatch(kA, register_sim(kOther, 77));  // never defined
    standin_aircraft_container_add(20, nullptr, FALSE);
    ASSERT_TRUE(exceptions_to(kA).empty());

    ASSERT_EQ(1, standin_vehiclesim_fire_simulate(&kSim, 1, 0.0, 0));
    ASSERT_EQ(1u, to(kA).size());
    const Sent m = to(kA)[0];
    EXPECT_EQ((std::vector<uint32_t>{64, 5, 2}), (std::vector<uint32_t>{m.word(0), m.word(44), m.word(48)}));
    EXPECT_EQ(1234, value_at<int32_t>(m, 52));
    EXPECT_DOUBLE_EQ(1234.6, value_at<double>(m, 56));

    struct Case {
        const GUID* sim;
        OBJID object;
        const char* expected;
    };
    const Case cases[] = {{&kSim, 99, "3/-1"}, {&kSim, 20, "3/-1"}, {&kOther, 1, "3/3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        g.sent.clear();
        standin_vehiclesim_fire_simulate(c.sim, c.object, 0.0, 0);
        EXPECT_TRUE(to(kA).empty());
        EXPECT_EQ(std::vector<std::string>{c.expected}, exceptions_to(kA));  // no block either
    }
}

TEST_F(ExternalSimTest, AnUnreadableVariableLengthTextIsAnEmptyTextAndTheNextDatumStaysInPlace) {
    standin_aircraft_object_set_number(STANDIN_SIMVAR_PLANE_ALTITUDE, UNITS_FEET, 0, 1234.6);
    dispatch(kA, add_datum(5, "PLANE ALTITUDE", "", DATUM_TYPE_STRINGV));  // a number: no text to read
    dispatch(kA, add_datum(5, "PLANE ALTITUDE", "feet", DATUM_TYPE_FLOAT64));
    dispatch(kA, register_sim(kSim, 5));
    ASSERT_EQ(1, standin_vehiclesim_fire_simulate(&kSim, 1, 0.0, 0));
    ASSERT_EQ(1u, to(kA).size());
    const Sent m = to(kA)[0];
    EXPECT_EQ(64u, m.word(0));
    EXPECT_EQ(0u, m.word(52));
    EXPECT_DOUBLE_EQ(1234.6, value_at<double>(m, 56));
}

TEST_F(ExternalSimTest, AnEventReachesTheClientOnlyThroughAClientEventMappedToIt) {
    dispatch(kA, register_sim(kSim));
    EXPECT_EQ(0, standin_vehiclesim_fire_event(&kSim, 3, 0x11005, 9));
    EXPECT_TRUE(g.sent.empty());
    dispatch(kA, map_event(50, "#0x11005"));
    ASSERT_TRUE(exceptions_to(kA).empty());
    EXPECT_EQ(1, standin_vehiclesim_fire_event(&kSim, 3, 0x11005, 9));
    ASSERT_EQ(1u, to(kA).size());
    const Sent m = to(kA)[0];
    EXPECT_EQ((std::vector<uint32_t>{40, REPLY_EXTERNAL_SIM_EVENT, 3, 50, 9}),
              (std::vector<uint32_t>{m.word(0), m.word(8), m.word(28), m.word(32), m.word(36)}));
    EXPECT_EQ(std::vector<std::string>{"38/-1"}, exceptions_to(kA));
}

TEST_F(ExternalSimTest, ASessionThatEndsGivesUpItsRegistrationsAndALateCallbackReachesNothing) {
    dispatch(kA, register_sim(kSim));
    dispatch(kA, register_secondary(kOther));
    dispatch(kB, register_sim(kSim));  // taken: the manager refuses it
    EXPECT_EQ(2, standin_vehiclesim_registration_count());
    close_session(kB);  // holds nothing: takes nothing away
    EXPECT_EQ(2, standin_vehiclesim_registration_count());
    g.sent.clear();
    standin_log_clear();

    close_session(kA);
    EXPECT_EQ((std::vector<std::string>{"UnregisterExternalSim(CAFE0001) = 0x00000000",
                                        "UnregisterExternalSecondarySim(CAFE0002) = 0x00000000"}),
              vehiclesim_log());
    EXPECT_EQ(0, standin_vehiclesim_registration_count());
    g.sent.clear();
    EXPECT_EQ(0, standin_vehiclesim_fire_simulate(&kSim, 1, 0.0, 0));
    EXPECT_EQ(0, standin_vehiclesim_fire_create(&kOther, 1, 0, 0, "late"));
    EXPECT_TRUE(g.sent.empty());

    // Given up by request, a registration is not given up again at the end.
    open(kB);
    dispatch(kB, register_sim(kSim));
    dispatch(kB, unregistration(0xF0000057, kSim));
    dispatch(kB, register_sim(kOther));
    standin_log_clear();
    close_session(kB);
    EXPECT_EQ(std::vector<std::string>{"UnregisterExternalSim(CAFE0002) = 0x00000000"}, vehiclesim_log());
}

TEST_F(ExternalSimTest, SecondarySimulationsAttachToTheObjectsSimulation) {
    standin_aircraft_container_add(20, nullptr, FALSE);
    struct Case {
        Message message;
        std::vector<std::string> log;
        std::vector<std::string> exceptions;
    };
    const Case cases[] = {
        {attach(0, kSim, "p=1", 4), {"AttachSecondarySim(1, CAFE0001, p=1, 4)"}, {}},  // 0: the user's object
        {detach(1, kSim), {"DetachSecondarySim(1, CAFE0001)"}, {}},
        {attach(99, kSim, "", 0), {}, {"3/1"}},
        {attach(20, kSim, "", 0), {}, {"3/1"}},  // a container without simulation
        {detach(99, kSim), {}, {"3/1"}},
    };
    for (const Case& c : cases) {
        standin_log_clear();
        g.sent.clear();
        dispatch(kA, c.message);
        std::vector<std::string> log;
        const std::vector<std::string> calls = standin::read_texts(standin_log_count, standin_log_get);
        for (const std::string& call : calls)
            if (call.find("SecondarySim") != std::string::npos) log.push_back(call);
        EXPECT_EQ(c.log, log);
        EXPECT_EQ(c.exceptions, exceptions_to(kA));
        EXPECT_TRUE(to(kA).empty());
    }
}

TEST_F(ExternalSimTest, VehiclesWithAnExternalSimulationAreCreatedPlacedAndNamedToTheClient) {
    dispatch(kA, ai_create("Glider", 41, kSim, "mass=300", 2));
    const std::vector<Sent> replies = to(kA);
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ((std::vector<uint32_t>{20, REPLY_ASSIGNED_OBJECT_ID, 41}),
              (std::vector<uint32_t>{replies[0].word(0), replies[0].word(8), replies[0].word(12)}));
    const OBJID created = replies[0].word(16);
    ASSERT_NE(nullptr, ContainerByIdGet(created));
    EXPECT_EQ(1u, created_objects(kA + 100).size());
    const std::string made = "CreateVehicle(CAFE0001, mass=300, 2, Glider, 0) = " + std::to_string(created);
    EXPECT_EQ(std::vector<std::string>{made}, vehiclesim_log());
    bool placed = false;
    for (const std::string& call : standin::read_texts(standin_log_count, standin_log_get))
        placed = placed || call.rfind("SetPositionAttitude(" + std::to_string(created) + ", {0.3490658503988659", 0) == 0;
    EXPECT_TRUE(placed);

    standin_vehiclesim_create_fails(1);
    g.sent.clear();
    dispatch(kA, ai_create("Glider", 42, kSim, "", 0));
    EXPECT_EQ(std::vector<std::string>{"22/1"}, exceptions_to(kA));
    EXPECT_TRUE(to(kA).empty());

    standin_vehiclesim_create_fails(0);
    standin_log_clear();
    g.sent.clear();
    dispatch(kA, change_vehicle("Glider", kSim, "user", 1));
    EXPECT_EQ(1u, vehiclesim_log().size());
    EXPECT_EQ(0u, vehiclesim_log()[0].rfind("CreateVehicle(CAFE0001, user, 1, Glider, 1) = ", 0));
    EXPECT_TRUE(g.sent.empty());
}

TEST_F(ExternalSimTest, WithoutAManagerTheRequestsDoNothingAndSendNothing) {
    standin_vehiclesim_manager_set(0);
    for (const Message& m : {register_sim(kSim), register_secondary(kSim), unregistration(0xF0000057, kSim),
                             unregistration(0xF0000059, kSim), ai_create("Glider", 1, kSim, "", 0),
                             change_vehicle("Glider", kSim, "", 0)})
        dispatch(kA, m);
    EXPECT_TRUE(g.sent.empty());
    EXPECT_TRUE(vehiclesim_log().empty());
    standin_vehiclesim_manager_set(1);
    EXPECT_EQ(0, standin_vehiclesim_registration_count());
}

}  // namespace
