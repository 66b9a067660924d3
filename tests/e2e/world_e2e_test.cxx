// End to end: what the host's world runs for a client over a TCP connection:
// an external simulation driving an object it created (announced, simulated
// every simulation frame with its definition's datums, each callback held
// until the client unblocks, given up once the object is removed), and the
// small mission a client starts and flies to its end (the custom action it
// offers, the race's laps and end, the segment ready for grading, the mission
// completed).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestAIRemoveObject = 0xF000002C;
constexpr uint32_t kRequestExecuteMissionAction = 0xF000002E;
constexpr uint32_t kRequestCompleteCustomMissionAction = 0xF000002F;
constexpr uint32_t kRequestRegisterExternalSim = 0xF0000056;
constexpr uint32_t kRequestUnregisterExternalSim = 0xF0000057;
constexpr uint32_t kRequestAICreateObjectWithExternalSim = 0xF000005C;
constexpr uint32_t kRequestSynchronousUnblock = 0xF000005F;
constexpr uint32_t kRequestSetSynchronousTimeout = 0xF0000060;
constexpr uint32_t kReplyAssignedId = 12;
constexpr uint32_t kReplyCustomAction = 14;
constexpr uint32_t kReplyRaceEnd = 25, kReplyRaceLap = 26;
constexpr uint32_t kReplyCreate = 30, kReplyDestroy = 31, kReplySimulate = 32, kReplyLocationChanged = 33;
constexpr uint32_t kReplySegmentReady = 52;
constexpr uint32_t kUnrecognizedId = 3;

// The manager's callback mask: create, destroy, simulate, location changed.
constexpr uint32_t kAllCallbacks = 0x1 | 0x2 | 0x4 | 0x8;

constexpr GUID kSim = {0x1E2E5100, 0x0A11, 0x4B00, {0x90, 0x57, 0x45, 0x32, 0x45, 0x00, 0x00, 0x01}};
constexpr GUID kStartAction = {0x5EC00005, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x05}};
constexpr GUID kCustomAction = {0x5EC00006, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x06}};
constexpr GUID kSegment = {0x5EC00003, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x03}};
constexpr GUID kMission = {0x5EC00007, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x07}};

bool guid_at(const Message& m, size_t offset, const GUID& expected) {
    return m.bytes().size() >= offset + 16 && std::memcmp(m.bytes().data() + offset, &expected, 16) == 0;
}

Bytes with_guid(uint32_t id, Session& s, const GUID& guid) {
    return RequestBuilder(id, s.next()).raw(&guid, sizeof guid).finish();
}

Bytes unblock(Session& s) { return RequestBuilder(kRequestSynchronousUnblock, s.next()).finish(); }

// The next callback message of the simulation, the session unblocked after it; other messages are skipped.
std::optional<Message> next_callback(Session& s) {
    while (auto m = s.connection->read(kReplyWaitMs)) {
        if (m->id() < kReplyCreate || m->id() > kReplyLocationChanged) continue;
        EXPECT_TRUE(guid_at(*m, 12, kSim)) << "callback " << m->id() << " names another simulation";
        if (!s.write(unblock(s))) return std::nullopt;
        return m;
    }
    return std::nullopt;
}

TEST(EndToEndWorld, AnExternalSimulationDrivesItsObjectFrameByFrame) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    // Each callback holds the simulation until this client unblocks, 0.1 s at most by default: a busy machine can
    // hold the client up longer than that, and the block would end with exception 38 in the midst of the test.
    ASSERT_TRUE(s.write(RequestBuilder(kRequestSetSynchronousTimeout, s.next()).f32(30.0f).finish()));
    // Simulate carries the object's altitude in feet and its title.
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 51, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 51, "TITLE", "", kString256)));
    expect_answer(s, "the registration",
                  RequestBuilder(kRequestRegisterExternalSim, s.next()).raw(&kSim, 16).u32(kAllCallbacks).u32(51).finish(),
                  {0, 0});
    RequestBuilder create(kRequestAICreateObjectWithExternalSim, s.next());
    create.text("Vela Trainer", 256).f64(52.40).f64(-1.60).f64(3000).f64(0).f64(0).f64(90).u32(0).u32(0xFFFFFFFE);
    create.u32(71).raw(&kSim, 16).text("glider-model=vt1", 2048).u32(3);
    ASSERT_TRUE(s.write(create.finish()));
    auto assigned = s.wait_for(kReplyAssignedId);
    ASSERT_TRUE(assigned) << "no object";
    EXPECT_EQ(assigned->u32(12), 71u);
    const uint32_t object = assigned->u32(16);
    ASSERT_NE(object, 0u);

    // Announced once: Create with the request's texts, then where it stands.
    auto created = next_callback(s);
    ASSERT_TRUE(created);
    ASSERT_EQ(created->id(), kReplyCreate);
    EXPECT_EQ(created->u32(28), object);
    EXPECT_EQ(created->u32(32), 3u) << "the variable count";
    EXPECT_EQ(created->u32(36), 0u) << "not the user's vehicle";
    EXPECT_EQ(created->text(40, 64), "glider-model=vt1");
    EXPECT_EQ(created->size(), 45u + (16u & ~3u));
    auto located = next_callback(s);
    ASSERT_TRUE(located);
    ASSERT_EQ(located->id(), kReplyLocationChanged);
    EXPECT_EQ(located->size(), 64u);
    EXPECT_NEAR(located->f64(32), 52.40, 1e-6);
    EXPECT_NEAR(located->f64(40), -1.60, 1e-6);
    EXPECT_NEAR(located->f64(48), 3000, 1e-3);
    // Then simulated every frame, each frame counted, with the definition's datums.
    uint32_t last_frame = 0;
    for (int i = 0; i < 5; ++i) {
        auto simulated = next_callback(s);
        ASSERT_TRUE(simulated);
        ASSERT_EQ(simulated->id(), kReplySimulate);
        EXPECT_EQ(simulated->u32(28), object);
        EXPECT_NEAR(simulated->f64(32), 1.0 / 30, 1e-9) << "a simulation frame";
        if (i) {
            EXPECT_EQ(simulated->u32(40), last_frame + 1) << "one Simulate a frame";
        }
        last_frame = simulated->u32(40);
        EXPECT_EQ(simulated->u32(44), 51u);
        EXPECT_EQ(simulated->u32(48), 2u) << "two datums";
        EXPECT_EQ(simulated->size(), 52u + 8 + 256);
        EXPECT_NEAR(simulated->f64(52), 3000, 1e-3);
        EXPECT_EQ(simulated->text(60, 256), "Vela Trainer");
    }
    // Removed: the next frame gives it up, and nothing more is said of it.
    ASSERT_TRUE(s.write(RequestBuilder(kRequestAIRemoveObject, s.next()).u32(object).u32(0).finish()));
    std::optional<Message> destroyed;
    while ((destroyed = next_callback(s)) && destroyed->id() == kReplySimulate) {
    }
    ASSERT_TRUE(destroyed) << "no Destroy";
    EXPECT_EQ(destroyed->id(), kReplyDestroy);
    EXPECT_EQ(destroyed->size(), 32u);
    EXPECT_EQ(destroyed->u32(28), object);
    expect_answer(s, "the registration ended", with_guid(kRequestUnregisterExternalSim, s, kSim), {0, 0});
    ASSERT_TRUE(s.write(test_request(s.next(), 9)));
    while (auto m = s.connection->read(2000)) {
        EXPECT_FALSE(m->id() >= kReplyCreate && m->id() <= kReplyLocationChanged) << "a callback after the end";
    }
}

TEST(EndToEndWorld, AClientStartsTheMissionAndFliesItToItsEnd) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    const char* events[] = {"MissionCompleted", "CustomMissionActionExecuted", "RaceEnd", "RaceLap",
                            "FlightSegmentReadyForGrading"};
    for (uint32_t i = 0; i < 5; ++i)
        expect_answer(s, events[i], subscribe_to_system_event(s.next(), 81 + i, events[i]), {0, 0});
    // The custom action is not offered before the mission runs.
    expect_answer(s, "completing an action not offered", with_guid(kRequestCompleteCustomMissionAction, s, kCustomAction),
                  {kUnrecognizedId, 1});
    // The action is offered on a frame after the start.
    std::optional<Message> offered;
    for (const Message& m : effects_before_echo(s, "the start", with_guid(kRequestExecuteMissionAction, s, kStartAction),
                                                {kReplyCustomAction}))
        offered = m;
    if (!offered) offered = s.wait_for(kReplyCustomAction);
    ASSERT_TRUE(offered) << "no custom action";
    EXPECT_EQ(offered->u32(16), 82u);
    EXPECT_TRUE(guid_at(*offered, 24, kCustomAction));
    EXPECT_EQ(offered->u32(40), 1u);
    EXPECT_EQ(offered->text(44, 64), "Call the tower on final");
    // Three laps of 95 s, in order, then the segment, the race's end and the mission's, one a frame from the
    // frame after the action is completed.
    std::vector<Message> early = effects_before_echo(
        s, "the action completed", with_guid(kRequestCompleteCustomMissionAction, s, kCustomAction),
        {kReplyRaceLap, kReplySegmentReady, kReplyRaceEnd, kReplyEvent});
    std::vector<uint32_t> order;
    std::vector<Message> laps;
    std::optional<Message> race_end, segment, completed;
    for (size_t next = 0; !completed; ++next) {
        auto m = next < early.size() ? std::optional<Message>(early[next]) : s.connection->read(kReplyWaitMs);
        ASSERT_TRUE(m) << "the mission did not end";
        if (m->id() == kReplyRaceLap) laps.push_back(*m);
        if (m->id() == kReplyRaceEnd) race_end = m;
        if (m->id() == kReplySegmentReady) segment = m;
        if (m->id() == kReplyEvent && m->u32(16) == 81) completed = m;
        if (m->id() == kReplyRaceLap || m->id() == kReplyRaceEnd || m->id() == kReplySegmentReady ||
            m->id() == kReplyEvent)
            order.push_back(m->id());
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{kReplyRaceLap, kReplyRaceLap, kReplyRaceLap, kReplySegmentReady,
                                            kReplyRaceEnd, kReplyEvent}));
    ASSERT_EQ(laps.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(laps[i].size(), 1112u);
        EXPECT_EQ(laps[i].u32(16), 84u);
        EXPECT_EQ(laps[i].u32(24), i) << "the lap's number";
        EXPECT_EQ(laps[i].u32(28), 1u) << "single play";
        EXPECT_TRUE(guid_at(laps[i], 32, kMission));
        EXPECT_EQ(laps[i].text(568, 260), "Circuit at Birmingham");
        EXPECT_NEAR(laps[i].f64(1088), 95.0, 1e-9) << "each lap's own time";
        EXPECT_NEAR(laps[i].f64(1096), 95.0 * (i + 1), 1e-9) << "the race's time so far";
        EXPECT_EQ(laps[i].u32(1104), 1u);
    }
    ASSERT_TRUE(race_end && segment);
    EXPECT_EQ(race_end->u32(16), 83u);
    EXPECT_EQ(race_end->u32(28), 1u) << "one racer";
    EXPECT_NEAR(race_end->f64(1088), 285.0, 1e-9) << "the time at the last lap";
    EXPECT_EQ(race_end->u32(1104), 1u);
    EXPECT_TRUE(guid_at(*segment, 24, kSegment));
    EXPECT_EQ(completed->u32(20), 0u) << "completed";
    // Flown to its end, it can be flown again; the action is no longer offered.
    expect_answer(s, "the action after the end", with_guid(kRequestCompleteCustomMissionAction, s, kCustomAction),
                  {kUnrecognizedId, 1});
    const bool offered_again = !effects_before_echo(s, "a second start",
                                                    with_guid(kRequestExecuteMissionAction, s, kStartAction),
                                                    {kReplyCustomAction}).empty();
    EXPECT_TRUE(offered_again || s.wait_for(kReplyCustomAction)) << "not offered again";
}

}  // namespace
}  // namespace e2e
