// Observers, dispatched as whole request records.
#include <cmath>

#include "velalink/services/cameras/test_support/cameras_fixture.hxx"

namespace cameras_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

Message named(uint32_t id, uint32_t size, const std::string& name) { return request(id, size).text(16, name); }
Message with_vector(uint32_t id, const std::string& name, double x, double y, double z) {
    return named(id, 168, name).put(144, x).put(152, y).put(160, z);
}

struct Data {
    double position[3];
    double rotation[3];
    uint32_t regime, second_flag, focus_fixed;
    float focal_length, horizontal, vertical, linear_step, angular_step;
};
static_assert(sizeof(Data) == 80);

Message create_observer(const std::string& name, const Data& data) {
    return named(0x47, 224, name).put(144, data);
}

class ObserversTest : public CamerasTest {
protected:
    void SetUp() override {
        CamerasTest::SetUp();
        send(create_observer("Obs", Data{{1, 2, 3}, {0, 0, 0}, 0, 0, 0, 30, 60, 45, 1, 1}));
        standin_viewwindow_log_clear();
        g.sent.clear();
    }
};

TEST_F(ObserversTest, ACreatedObserverTakesItsSettingsAndReadsThemBack) {
    const Data data{{47.5, -122.25, 1200}, {5, -10, 90}, 3, 1, 1, 35, 70, 50, 12, 90};
    const std::string name = "Cam %s %n";
    send(create_observer(name, data));
    const std::string o = "observer(" + name + ").";
    std::vector<std::string> log = module_log();
    ASSERT_EQ(9u, log.size());
    EXPECT_EQ("new_observer_view(Cam %s %n) = 2", log[0]);
    // Regime 3 is not applied.
    EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.begin() + 8),
                ElementsAre(o + "SetPosition(47.5, -122.25, 1200)", o + "SetFocusFixed(1)",
                            o + "SetFocalLength(35, 1)", o + "SetAuxiliaryFlag(1)", o + "SetSceneryOrigin(0)",
                            o + "SetRotation(5, -10, 90)", o + "SetFov(70, 50)"));
    EXPECT_THAT(log[8], testing::AllOf(testing::StartsWith("SetCameraObserverParams("),
                                       testing::EndsWith(", 12, 1.5708)")));

    send(request(0x48, 148).put(16, 61u).text(20, name));
    ASSERT_EQ(1u, g.sent.size());
    const Sent& reply = g.sent[0];
    EXPECT_EQ((std::vector<uint32_t>{224, 21, 27, 61}),
              (std::vector<uint32_t>{reply.word(0), reply.word(4), reply.word(8), reply.word(12)}));
    EXPECT_EQ(name, std::string(reinterpret_cast<const char*>(reply.bytes.data() + 16)));
    EXPECT_EQ(std::vector<uint8_t>(128 - name.size(), 0),
              std::vector<uint8_t>(reply.bytes.begin() + 16 + name.size(), reply.bytes.begin() + 144));
    Data back;
    std::memcpy(&back, reply.bytes.data() + 144, sizeof back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(data.position[i], back.position[i]);
        EXPECT_EQ(data.rotation[i], back.rotation[i]);
    }
    EXPECT_EQ(0u, back.regime);       // as the module set it
    EXPECT_EQ(0u, back.second_flag);  // never read back
    EXPECT_EQ(1u, back.focus_fixed);
    EXPECT_EQ(35.0f, back.focal_length);
    EXPECT_EQ(70.0f, back.horizontal);
    EXPECT_EQ(50.0f, back.vertical);
    EXPECT_EQ(12.0f, back.linear_step);
    EXPECT_NEAR(90.0f, back.angular_step, 1e-4f);
}

TEST_F(ObserversTest, FieldsOfViewAboveZeroAreSetAndTheOthersLeftAlone) {
    const struct {
        float horizontal, vertical;
        const char* call;
    } cases[] = {
        {0, 30, "SetVerticalFov(30, 1)"}, {0, 0, nullptr},      {20, 30, "SetFov(20, 30)"},
        {20, -1, "SetHorizontalFov(20, 1)"}, {-5, -5, nullptr},
    };
    for (const auto& c : cases) {
        standin_viewwindow_log_clear();
        send(named(0x4E, 152, "Obs").put(144, c.horizontal).put(148, c.vertical));
        if (c.call)
            EXPECT_THAT(module_log(), ElementsAre(std::string("observer(Obs).") + c.call));
        else
            EXPECT_THAT(module_log(), IsEmpty());
    }
    EXPECT_THAT(g.sent, IsEmpty());
}

TEST_F(ObserversTest, EachRequestReachesItsOperation) {
    send(with_vector(0x49, "Obs", 1.5, -2, 3));
    send(named(0x4A, 156, "Obs").put(144, 7u).put(148, 90.0));
    send(named(0x4A, 156, "Obs").put(144, 1u).put(148, -180.0));
    send(with_vector(0x4B, "Obs", 10, 20, 30));
    send(with_vector(0x4C, "Obs", 4, 5, 6));
    send(with_vector(0x4D, "Obs", 7, 8, 9));
    send(with_vector(0x94, "Obs", 7, 8, 9));
    send(with_vector(0xB4, "Obs", 7, 8, 9));
    send(named(0xB5, 144, "Obs"));
    send(named(0x91, 144, "Obs"));
    send(named(0x93, 144, "Obs"));
    send(named(0x50, 148, "Obs").put(144, 24.0f));
    send(named(0x51, 148, "Obs").put(144, 7u));
    for (uint32_t regime : {2u, 3u}) send(named(0x52, 148, "Obs").put(144, regime));
    for (uint32_t origin : {1u, 2u}) send(named(0xB6, 148, "Obs").put(144, origin));
    send(named(0x53, 148, "Obs").put(144, 4u));
    const std::string o = "observer(Obs).";
    EXPECT_THAT(module_log(),
                ElementsAre(o + "Move(1.5, -2, 3)", o + "Rotate(2, 1.5708)", o + "Rotate(1, -3.14159)",
                            o + "SetPosition(10, 20, 30)", o + "SetRotation(4, 5, 6)", o + "StopTrackingLocation()",
                            o + "LookAt(7, 8, 9)", o + "StopTrackingLocation()", o + "LookAtEx(7, 8, 9, 0)",
                            o + "LookAtEx(7, 8, 9, 1)", o + "StopTrackingLocation()", o + "StopTrackingObject()",
                            o + "Detach()", o + "SetFocalLength(24, 1)", o + "SetFocusFixed(1)", o + "SetRegime(2)",
                            o + "SetSceneryOrigin(1)", o + "SetZoomLevels(4)"));
    send(named(0x4F, 152, "Obs").put(144, 3.0f).put(148, 180.0f));
    EXPECT_THAT(calls("SetCameraObserverParams"), ElementsAre(testing::EndsWith(", 3, 3.14159)")));
    EXPECT_THAT(g.sent, IsEmpty());
}

TEST_F(ObserversTest, MovesAndTurnsBeyondTheFloatRangeStopAtItAndNaNGivesZero) {
    const double nan = std::nan("");
    send(with_vector(0x49, "Obs", 1e300, -1e300, nan));
    send(named(0x4A, 156, "Obs").put(144, 0u).put(148, 1e300));
    send(named(0x4A, 156, "Obs").put(144, 1u).put(148, nan));
    const std::string o = "observer(Obs).";
    EXPECT_THAT(module_log(), ElementsAre(o + "Move(3.40282e+38, -3.40282e+38, 0)", o + "Rotate(0, 3.40282e+38)",
                                          o + "Rotate(1, 0)"));
}

TEST_F(ObserversTest, TrackingAndAttachingNeedAnObjectWithASimulation) {
    standin_aircraft_object_add(6, FALSE);
    standin_aircraft_object_add(9, TRUE);
    send(named(0x90, 148, "Obs").put(144, 0u));   // the user's object, handed on as 0
    send(named(0x90, 148, "Obs").put(144, 5u));   // no such object
    send(named(0x90, 148, "Obs").put(144, 6u));   // no simulation
    send(named(0x92, 172, "Obs").put(144, 9u).put(148, 1.0).put(156, 2.0).put(164, 3.0));
    send(named(0x92, 172, "Obs").put(144, 6u));
    standin_aircraft_object_add(1, FALSE);        // the user's object loses its simulation
    send(named(0x90, 148, "Obs").put(144, 0u));
    EXPECT_THAT(module_log(), ElementsAre("observer(Obs).TrackObject(0)", "observer(Obs).AttachToObject(9, 1, 2, 3)"));
    EXPECT_THAT(exceptions(), ElementsAre("3/77/2", "3/77/2", "3/77/2", "3/77/2"));
}

TEST_F(ObserversTest, AnUnknownObserverIsReportedOnlyByTheLookingTrackingAndAttachingRequests) {
    const std::vector<Message> reported = {
        with_vector(0x4D, "Nobody", 1, 2, 3), with_vector(0x94, "Nobody", 1, 2, 3),
        with_vector(0xB4, "Nobody", 1, 2, 3), named(0xB5, 144, "Nobody"),
        named(0x90, 148, "Nobody").put(144, 5u), named(0x91, 144, "Nobody"),
        named(0x92, 172, "Nobody").put(144, 5u), named(0x93, 144, "Nobody"),
    };
    const std::vector<Message> silent = {
        with_vector(0x49, "Nobody", 1, 2, 3), named(0x4A, 156, "Nobody"), with_vector(0x4B, "Nobody", 1, 2, 3),
        with_vector(0x4C, "Nobody", 1, 2, 3), named(0x4E, 152, "Nobody").put(144, 10.0f),
        named(0x4F, 152, "Nobody"), named(0x50, 148, "Nobody"), named(0x51, 148, "Nobody"),
        named(0x52, 148, "Nobody"), named(0x53, 148, "Nobody"), named(0xB6, 148, "Nobody"),
        request(0x48, 148).text(20, "Nobody"),
        create_observer("Obs", Data{}),  // the name is taken: no observer is made
    };
    for (const Message& m : silent) send(m);
    EXPECT_THAT(g.sent, IsEmpty());
    for (const Message& m : reported) send(m);
    EXPECT_EQ(std::vector<std::string>(reported.size(), "3/77/1"), exceptions());
    EXPECT_THAT(calls("observer("), IsEmpty());
    EXPECT_THAT(calls("SetCameraObserverParams"), IsEmpty());
}

TEST_F(ObserversTest, AnUnterminatedNameIsRefusedWithItsFieldsPosition) {
    send(request(0x48, 148).put(16, 1u).fill(20, 128, 'O'));
    send(request(0x49, 168).fill(16, 128, 'O'));
    EXPECT_THAT(exceptions(), ElementsAre("2/77/2", "2/77/1"));
    EXPECT_THAT(module_log(), IsEmpty());
}

}  // namespace
}  // namespace cameras_test
