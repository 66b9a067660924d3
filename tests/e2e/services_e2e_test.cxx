// End to end: request services over a TCP connection that no other test reaches:
// the system states a client reads, and what a flight load takes away (the
// flight it replaces is unloaded with what clients created in it, and the
// simulation-frame requests end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestRequestSystemState = 0xF0000035;
constexpr uint32_t kRequestSetSystemState = 0xF0000036;
constexpr uint32_t kRequestFlightLoad = 0xF000003D;
constexpr uint32_t kRequestWeatherCreateThermal = 0xF0000025;
constexpr uint32_t kRequestWeatherRemoveThermal = 0xF0000026;
constexpr uint32_t kRequestAICreateSimulatedObject = 0xF000002A;
constexpr uint32_t kRequestAIRemoveObject = 0xF000002C;
constexpr uint32_t kReplyAssignedId = 12;
constexpr uint32_t kReplySystemState = 15;
constexpr uint32_t kReplyEventFilename = 6;
constexpr uint32_t kUnrecognizedId = 3;
constexpr uint32_t kRequestSetDataOnSimObject = 0xF0000010;
constexpr uint32_t kOutOfRange = 20, kInvalidForObject = 24;

// One f64 datum written into the user's aircraft through its own definition.
Bytes set_f64(Session& s, uint32_t define_id, double value) {
    return RequestBuilder(kRequestSetDataOnSimObject, s.next()).u32(define_id).u32(kUserObject).u32(0).u32(0).u32(8)
        .f64(value).finish();
}

// The datum of that one-datum definition as the user's aircraft holds it now.
double read_f64(Session& s, uint32_t define_id, uint32_t request_id) {
    EXPECT_TRUE(s.write(request_data_on_sim_object(s.next(), request_id, define_id, kUserObject, kOnce)));
    while (auto m = s.wait_for(kReplyObjectData)) {
        if (m->u32(12) == request_id) return m->f64(kObjectDataHeaderSize);
    }
    ADD_FAILURE() << "no answer to request " << request_id;
    return -1;
}

Bytes request_state(Session& s, uint32_t request_id, const std::string& name) {
    return RequestBuilder(kRequestRequestSystemState, s.next()).u32(request_id).text(name, 256).finish();
}

TEST(EndToEndServices, SystemStatesAnswerWhatTheSessionSetAndTheHostHolds) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    struct Case {
        const char* name;
        uint32_t set;  // 2: not set by the session
        uint32_t expected;
    };
    const Case cases[] = {
        {"ATC", 2, 0}, {"ATC", 1, 0}, {"atc", 0, 0},  // held on or not, the simulator's ATC reads off
        {"DialogMode", 2, 0}, {"DialogMode", 1, 1}, {"DIALOGMODE", 0, 0},
        {"FullScreenMode", 2, 0},  // the host's main window is not full screen
    };
    uint32_t request_id = 40;
    for (const Case& c : cases) {
        if (c.set != 2) {
            ASSERT_TRUE(s.write(RequestBuilder(kRequestSetSystemState, s.next())
                                    .text(c.name, 256).u32(c.set).f32(0).text("", 260).finish()));
        }
        ASSERT_TRUE(s.write(request_state(s, ++request_id, c.name)));
        auto state = s.wait_for(kReplySystemState);
        ASSERT_TRUE(state) << c.name;
        EXPECT_EQ(state->u32(12), request_id) << c.name;
        EXPECT_EQ(state->u32(16), c.expected) << c.name << " after " << c.set;
    }
}

// The datums whose writes go another way than a plain variable's: above the ground, the special name, the
// inverted flag, a global datum; and those the user's aircraft refuses (an AI property, an unknown property).
TEST(EndToEndServices, DatumsWrittenThroughTheirOwnAccessorsReadBackAsWritten) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    struct Case {
        const char* written;
        const char* units;
        double value;
        const char* read;  // null: refused
        double expected, tolerance;
        Answer answer;
    };
    const Case cases[] = {
        {"PLANE ALT ABOVE GROUND", "feet", 6000, "PLANE ALTITUDE", 6000, 100, {0, 0}},  // the ground is at 0
        {"$Plane Alt Above Ground$", "feet", 7000, "$Plane Alt Above Ground$", 7000, 100, {0, 0}},
        {"IS INVERTED", "bool", 1, "IS INVERTED", 1, 0, {0, 0}},
        {"ZULU TIME", "", 50000, "ZULU TIME", 50000, 5, {0, 0}},  // seconds since midnight
        {"E2E NO SUCH PROPERTY", "number", 1, nullptr, 0, 0, {kOutOfRange, 1}},
    };
    uint32_t define_id = 100, request_id = 200;
    for (const Case& c : cases) {
        const uint32_t writes = ++define_id, reads = ++define_id;
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), writes, c.written, c.units, kFloat64)));
        expect_answer(s, c.written, set_f64(s, writes, c.value), c.answer);
        if (!c.read) continue;
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), reads, c.read, c.units, kFloat64)));
        EXPECT_NEAR(read_f64(s, reads, ++request_id), c.expected, c.tolerance) << c.written;
    }
    // An AI property of an object without AI: refused by the property, then as a value the object refused; it reads 0.
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 120, "AI Desired Speed", "knots", kFloat64)));
    std::vector<std::string> refused;
    for (const Message& m : answers_to(s, set_f64(s, 120, 200)))
        if (m.id() == kReplyException) refused.push_back(std::to_string(m.u32(12)) + "/" + std::to_string(m.u32(20)));
    EXPECT_EQ(refused, (std::vector<std::string>{std::to_string(kInvalidForObject) + "/4294967295", "20/1"}));
    EXPECT_EQ(read_f64(s, 120, 299), 0.0);
}

TEST(EndToEndServices, AFlightLoadUnloadsWhatClientsCreatedAndEndsSimulationFrameRequests) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    RequestBuilder object(kRequestAICreateSimulatedObject, s.next());
    object.text("Vela Trainer", 256).f64(52.3).f64(-1.5).f64(2000).f64(0).f64(0).f64(0).u32(0).u32(0xFFFFFFFE).u32(61);
    ASSERT_TRUE(s.write(object.finish()));
    auto made = s.wait_for(kReplyAssignedId);
    ASSERT_TRUE(made);
    const uint32_t object_id = made->u32(16);
    RequestBuilder thermal(kRequestWeatherCreateThermal, s.next());
    thermal.u32(62);
    for (float v : {52.3f, -1.5f, 500.0f, 1000.0f, 2000.0f, 5.0f, 1.0f, -2.0f, 1.0f, 100.0f, 50.0f, 200.0f, 50.0f})
        thermal.f32(v);
    ASSERT_TRUE(s.write(thermal.finish()));
    auto warm = s.wait_for(kReplyAssignedId);
    ASSERT_TRUE(warm);
    const uint32_t thermal_id = warm->u32(16);
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 63, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 64, 63, kUserObject, kSimFrame)));
    auto frame = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(frame) << "no simulation-frame answer";
    EXPECT_EQ(frame->u32(12), 64u);

    expect_answer(s, "FlightLoaded", subscribe_to_system_event(s.next(), 65, "FlightLoaded"), {0, 0});
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightLoad, s.next()).text("e2e unloads", 260).finish()));
    auto loaded = s.wait_for(kReplyEventFilename);
    ASSERT_TRUE(loaded) << "no FlightLoaded";
    // What the old flight held is gone: its ids are unknown, and the simulation frames answer no more.
    expect_answer(s, "the object of the old flight",
                  RequestBuilder(kRequestAIRemoveObject, s.next()).u32(object_id).u32(0).finish(),
                  {kUnrecognizedId, 1});
    expect_answer(s, "the thermal of the old flight",
                  RequestBuilder(kRequestWeatherRemoveThermal, s.next()).u32(thermal_id).finish(),
                  {kUnrecognizedId, kNoIndex});
    ASSERT_TRUE(s.write(test_request(s.next(), 6)));
    int answers_after = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 1500) {
        auto m = s.connection->read(500);
        if (m && m->id() == kReplyObjectData && m->u32(12) == 64) ++answers_after;
    }
    EXPECT_EQ(answers_after, 0) << "the simulation-frame request outlived the flight";
}

}  // namespace
}  // namespace e2e
