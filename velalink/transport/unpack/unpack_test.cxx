#include "velalink/transport/unpack/session_methods.hxx"

#include <gtest/gtest.h>

#include <bit>
#include <regex>

#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"

using namespace velalink;
using dispatch_test::DispatchTest;
using dispatch_test::g;
using dispatch_test::Message;

namespace {

using Strings = std::vector<std::string>;

class UnpackTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        g.sessions[1] = {2};
    }
    // Dispatches from connection 1 at trace level NORMAL; the request's own trace text.
    std::string run(const Message& message) {
        g.sent.clear();
        g.calls.clear();
        g.trace.clear();
        trace_level = TRACE_LEVEL_NORMAL;
        g.sessions[1].protocol_version = message_version(message);
        dispatch(1, message);
        // The request's text continues the received line, up to the next line (an exception's, say).
        const size_t end = g.trace.find(']');
        if (end == std::string::npos) return g.trace;
        const size_t next = g.trace.find('\n', end);
        return g.trace.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
    }
    static uint32_t message_version(const Message& m) {
        uint32_t v;
        std::memcpy(&v, m.bytes.data() + 4, 4);
        return v;
    }
};

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(BoundedStringLength, NulMustLieWithinTheBound) {
    const struct {
        const char* bytes;
        uint32_t bound;
        HRESULT result;
        uint32_t length;
    } cases[] = {
        {"abc\0", 4, S_OK, 3}, {"abcd", 4, E_INVALIDARG, 0}, {"\0bcd", 4, S_OK, 0},
        {"abcd", 0, E_INVALIDARG, 0}, {"ab\0d", 2, E_INVALIDARG, 0}, {"ab\0d", 3, S_OK, 2},
    };
    for (const auto& c : cases) {
        uint32_t length = 99;
        EXPECT_EQ(c.result, bounded_string_length(c.bytes, c.bound, &length)) << c.bytes << "/" << c.bound;
        EXPECT_EQ(c.length, length) << c.bytes << "/" << c.bound;
    }
}

// Every request with string fields: its fields (offset, bound, parameter index);
// bound 0 is the variable part up to the end of the message.
struct StringField {
    uint32_t offset, bound, index;
};
struct StringRequest {
    const char* name;
    uint32_t protocol;
    uint32_t id;  // low byte of the protocol-2 id
    uint32_t size;
    std::vector<StringField> fields;
};
const StringRequest kStringRequests[] = {
        {"MapClientEventToSimEvent", 2, 0x04, 276, {{20, 256, 2}}},
        {"AddToDataDefinition", 2, 0x0C, 544, {{20, 256, 2}, {276, 256, 3}}},
        {"MapInputEventToClientEvent", 2, 0x11, 296, {{20, 256, 2}}},
        {"RemoveInputEvent", 2, 0x13, 276, {{20, 256, 2}}},
        {"RequestReservedKey", 2, 0x16, 110, {{20, 30, 2}, {50, 30, 3}, {80, 30, 4}}},
        {"SubscribeToSystemEvent", 2, 0x17, 276, {{20, 256, 2}}},
        {"WeatherRequestObservationAtStation", 2, 0x1A, 25, {{20, 5, 2}}},
        {"WeatherCreateStation", 2, 0x1C, 293, {{20, 5, 2}, {25, 256, 3}}},
        {"WeatherRemoveStation", 2, 0x1D, 25, {{20, 5, 2}}},
        {"WeatherSetObservation", 2, 0x1E, 21, {{20, 0, 2}}},
        {"WeatherSetModeTheme", 2, 0x20, 272, {{16, 256, 1}}},
        {"AICreateParkedATCAircraft", 2, 0x27, 293, {{16, 256, 1}, {272, 12, 2}, {284, 5, 3}}},
        {"AICreateEnrouteATCAircraft", 2, 0x28, 564, {{16, 256, 1}, {272, 12, 2}, {288, 260, 4}}},
        {"AICreateNonATCAircraft", 2, 0x29, 344, {{16, 256, 1}, {272, 12, 2}}},
        {"AICreateSimulatedObject", 2, 0x2A, 332, {{16, 256, 1}}},
        {"AISetAircraftFlightPlan", 2, 0x2D, 284, {{20, 260, 2}}},
        {"MenuAddItem", 2, 0x31, 280, {{16, 256, 1}}},
        {"MenuAddSubItem", 2, 0x33, 284, {{20, 256, 2}}},
        {"RequestSystemState", 2, 0x35, 276, {{20, 256, 2}}},
        {"SetSystemState", 2, 0x36, 540, {{16, 256, 1}, {280, 260, 4}}},
        {"MapClientDataNameToID", 2, 0x37, 276, {{16, 256, 1}}},
        {"FlightLoad", 2, 0x3D, 276, {{16, 260, 1}}},
        {"FlightSave (protocol 2)", 2, 0x3E, 2328, {{16, 260, 1}, {276, 2048, 2}}},
        {"FlightPlanLoad", 2, 0x3F, 276, {{16, 260, 1}}},
        {"ChangeVehicle", 2, 0x44, 144, {{16, 128, 1}}},
        {"CreateObserver", 2, 0x47, 224, {{16, 128, 1}}},
        {"RequestObserverData", 2, 0x48, 148, {{20, 128, 2}}},
        {"MoveObserver", 2, 0x49, 168, {{16, 128, 1}}},
        {"RotateObserver", 2, 0x4A, 156, {{16, 128, 1}}},
        {"SetObserverPosition", 2, 0x4B, 168, {{16, 128, 1}}},
        {"SetObserverRotation", 2, 0x4C, 168, {{16, 128, 1}}},
        {"SetObserverLookAt", 2, 0x4D, 168, {{16, 128, 1}}},
        {"SetObserverFieldOfView", 2, 0x4E, 152, {{16, 128, 1}}},
        {"SetObserverStepSize", 2, 0x4F, 152, {{16, 128, 1}}},
        {"SetObserverFocalLength", 2, 0x50, 148, {{16, 128, 1}}},
        {"SetObserverFocusFixed", 2, 0x51, 148, {{16, 128, 1}}},
        {"SetObserverRegime", 2, 0x52, 148, {{16, 128, 1}}},
        {"SetObserverZoomLevels", 2, 0x53, 148, {{16, 128, 1}}},
        {"AttachExternalSecondarySimToSimObject", 2, 0x5A, 2088, {{36, 2048, 3}}},
        {"AICreateObjectWithExternalSim", 2, 0x5C, 2400, {{16, 256, 1}, {348, 2048, 5}}},
        {"ChangeVehicleWithExternalSim", 2, 0x5D, 2340, {{16, 256, 1}, {288, 2048, 3}}},
        {"SubscribeToSystemEventEx", 2, 0x61, 280, {{20, 256, 2}}},
        {"AttachObjectToSimObject", 2, 0x62, 376, {{68, 256, 4}}},
        {"SetCameraColorizationMode", 2, 0x66, 148, {{16, 128, 1}}},
        {"SetCameraSensorMode", 2, 0x67, 148, {{16, 128, 1}}},
        {"CreateEffect", 2, 0x68, 336, {{16, 256, 1}}},
        {"AttachWeaponToObject", 2, 0x6A, 284, {{16, 256, 1}}},
        {"CreateCameraDefinition", 2, 0x6C, 212, {{36, 128, 3}}},
        {"CreateCameraInstance", 2, 0x6D, 168, {{32, 128, 2}}},
        {"SetCameraHorizontalFov", 2, 0x6F, 148, {{16, 128, 1}}},
        {"SetCameraVerticalFov", 2, 0x70, 148, {{16, 128, 1}}},
        {"SetCameraFov", 2, 0x71, 152, {{16, 128, 1}}},
        {"CameraSetRelative6DofByName", 2, 0x72, 168, {{16, 128, 1}}},
        {"CameraZoomIn", 2, 0x77, 144, {{16, 128, 1}}},
        {"CameraZoomOut", 2, 0x78, 144, {{16, 128, 1}}},
        {"OpenView", 2, 0x7B, 272, {{16, 128, 1}, {144, 128, 2}}},
        {"CloseView", 2, 0x7C, 144, {{16, 128, 1}}},
        {"UndockView", 2, 0x7D, 144, {{16, 128, 1}}},
        {"DockView", 2, 0x7E, 144, {{16, 128, 1}}},
        {"SetCameraWindowPosition", 2, 0x7F, 152, {{16, 128, 1}}},
        {"SetCameraWindowSize", 2, 0x80, 152, {{16, 128, 1}}},
        {"ChangeView", 2, 0x81, 144, {{16, 128, 1}}},
        {"AddPostProcess", 2, 0x82, 272, {{16, 128, 1}, {144, 128, 2}}},
        {"AddPostProcessMainCamera", 2, 0x83, 144, {{16, 128, 1}}},
        {"RemovePostProcess", 2, 0x84, 272, {{16, 128, 1}, {144, 128, 2}}},
        {"RemovePostProcessMainCamera", 2, 0x85, 144, {{16, 128, 1}}},
        {"CameraSmoothRelative6DofByName", 2, 0x87, 172, {{16, 128, 1}}},
        {"CameraPanToView", 2, 0x88, 276, {{16, 128, 1}, {144, 128, 2}}},
        {"MainCameraPanToView", 2, 0x89, 148, {{16, 128, 1}}},
        {"AICreateSimulatedObjectEx", 2, 0x8A, 340, {{16, 256, 1}}},
        {"ObserverTrackEntityOn", 2, 0x90, 148, {{16, 128, 1}}},
        {"ObserverTrackEntityOff", 2, 0x91, 144, {{16, 128, 1}}},
        {"ObserverAttachToEntityOn", 2, 0x92, 172, {{16, 128, 1}}},
        {"ObserverAttachToEntityOff", 2, 0x93, 144, {{16, 128, 1}}},
        {"SetObserverLookAtEx", 2, 0x94, 168, {{16, 128, 1}}},
        {"RequestCameraFov", 2, 0x95, 148, {{16, 128, 1}}},
        {"RequestCameraRelative6DofByName", 2, 0x97, 148, {{16, 128, 1}}},
        {"RequestCameraSensorMode", 2, 0x98, 148, {{16, 128, 1}}},
        {"RequestCameraWindowPosition", 2, 0x99, 148, {{16, 128, 1}}},
        {"RequestCameraWindowSize", 2, 0x9A, 148, {{16, 128, 1}}},
        {"RequestAttachPointData", 2, 0xAE, 284, {{24, 256, 3}}},
        {"PlaybackRecording", 2, 0xAF, 288, {{16, 260, 1}}},
        {"StopRecorderAndSaveRecording", 2, 0xB1, 540, {{16, 260, 1}, {276, 260, 2}}},
        {"RequestRecordingInfo", 2, 0xB2, 280, {{20, 260, 2}}},
        {"RequestBookmarkInfo", 2, 0xB3, 284, {{20, 260, 2}}},
        {"ObserverTrackLocationOn", 2, 0xB4, 168, {{16, 128, 1}}},
        {"ObserverTrackLocationOff", 2, 0xB5, 144, {{16, 128, 1}}},
        {"SetObserverSceneryOrigin", 2, 0xB6, 148, {{16, 128, 1}}},
        {"FlightSave (protocol 3)", 3, 0x3E, 2328, {{16, 260, 1}, {276, 2048, 2}}},
        {"FlightSave (protocol 4)", 4, 0x3E, 2588, {{16, 260, 1}, {276, 260, 2}, {536, 2048, 3}}},
};

TEST_F(UnpackTest, StringFieldsMustHoldTheirNul) {
    for (const StringRequest& r : kStringRequests) {
        const uint32_t id = 0xF0000000u + r.id;
        const std::string name = r.name;
        const std::string request = name.substr(0, name.find(' '));
        auto bound = [&](const StringField& f) { return f.bound ? f.bound : r.size - f.offset; };

        run(Message(r.size, r.protocol, id, 1));
        EXPECT_TRUE(exceptions().empty()) << name;
        EXPECT_EQ(1u, g.calls.size()) << name;

        for (const StringField& f : r.fields) {
            Message m(r.size, r.protocol, id, 1);
            m.fill(f.offset, bound(f), 'x');
            const std::string text = run(m);
            EXPECT_EQ((Strings{"2/1/" + std::to_string(f.index)}), exceptions()) << name << " field " << f.index;
            EXPECT_TRUE(g.calls.empty()) << name;
            EXPECT_EQ("", text) << name;

            m.put<uint8_t>(f.offset + bound(f) - 1, 0);  // the NUL in the field's last byte
            run(m);
            EXPECT_TRUE(exceptions().empty()) << name << " field " << f.index;
            ASSERT_EQ(1u, g.calls.size()) << name;
            EXPECT_NE(std::string::npos, g.calls[0].find("\"/" + std::to_string(bound(f) - 1)))
                << name << ": " << g.calls[0];
        }

        Message all(r.size, r.protocol, id, 1);
        for (const StringField& f : r.fields) all.fill(f.offset, bound(f), 'y');
        run(all);
        EXPECT_EQ((Strings{"2/1/" + std::to_string(r.fields[0].index)}), exceptions()) << name;
    }
}

// The requests the dispatcher decodes itself: the fields at 16 and 20, traced and handed over.
enum Kind { U32, F32 };
struct InlineField {
    uint32_t offset;
    Kind kind;
    uint32_t bits;
};
struct InlineRequest {
    uint32_t id;
    const char* trace;
    std::vector<InlineField> fields;
};
const InlineRequest kInlineRequests[] = {
        {0x02, "Close: ", {}},
        {0x06, "SetSystemEventState:EventID=7, dwState=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x08, "RemoveClientEvent:GroupID=7, EventID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x09, "SetNotificationGroupPriority:GroupID=7, uPriority=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x0A, "ClearNotificationGroup:GroupID=7", {{16, U32, 7u}}},
        {0x0D, "ClearDataDefinition:DefineID=7", {{16, U32, 7u}}},
        {0x12, "SetInputGroupPriority:GroupID=7, uPriority=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x14, "ClearInputGroup:GroupID=7", {{16, U32, 7u}}},
        {0x15, "SetInputGroupState:GroupID=7, dwState=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x18, "UnsubscribeFromSystemEvent:EventID=7", {{16, U32, 7u}}},
        {0x1F, "WeatherSetModeServer:dwPort=7, dwSeconds=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x21, "WeatherSetModeGlobal:", {}},
        {0x22, "WeatherSetModeCustom:", {}},
        {0x23, "WeatherSetDynamicUpdateRate:dwRate=7", {{16, U32, 7u}}},
        {0x26, "WeatherRemoveThermal:ObjectID=7", {{16, U32, 7u}}},
        {0x2B, "AIReleaseControl:ObjectID=7, RequestID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x2C, "AIRemoveObject:ObjectID=7, RequestID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x32, "MenuDeleteItem:MenuEventID=7", {{16, U32, 7u}}},
        {0x34, "MenuDeleteSubItem:MenuEventID=7, SubMenuEventID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x3A, "ClearClientDataDefinition:DefineID=7", {{16, U32, 7u}}},
        {0x41, "SubscribeToFacilities:type=7, RequestID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x42, "UnsubscribeToFacilities:type=7", {{16, U32, 7u}}},
        {0x43, "RequestFacilitiesList:type=7, RequestID=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x5F, "SynchronousUnblock:", {}},
        {0x60, "SetSynchronousTimeout:fTimeSeconds=1.500000", {{16, F32, bits(1.5f)}}},
        {0x64, "ReleaseSimObjectFromSimObject:dwObjectID1=7, dwObjectID2=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x65, "AISetGroundClamp:ObjectID=7, bGroundClamp=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0x69, "RemoveEffect:effectId=7", {{16, U32, 7u}}},
        {0x6B, "ClearWeapons:dwObjectID=7", {{16, U32, 7u}}},
        {0x73, "SetMainCameraSensorMode:eSensorMode=7", {{16, U32, 7u}}},
        {0x74, "SetMainCameraHorizontalFov:hFov=1.500000", {{16, F32, bits(1.5f)}}},
        {0x75, "SetMainCameraVerticalFov:vFov=1.500000", {{16, F32, bits(1.5f)}}},
        {0x76, "SetMainCameraFov:hFov=1.500000, vFov=-2.250000", {{16, F32, bits(1.5f)}, {20, F32, bits(-2.25f)}}},
        {0x79, "MainCameraZoomIn:", {}},
        {0x7A, "MainCameraZoomOut:", {}},
        {0x8D, "RequestVersion:RequestID=7", {{16, U32, 7u}}},
        {0x8E, "RequestSceneryComplexity:RequestID=7", {{16, U32, 7u}}},
        {0x8F, "RequestShadowFlags:RequestID=7", {{16, U32, 7u}}},
        {0x96, "RequestCameraRelative6DOF:RequestID=7", {{16, U32, 7u}}},
        {0x9B, "RequestMainCameraFov:RequestID=7", {{16, U32, 7u}}},
        {0x9C, "RequestMainCameraSensorMode:RequestID=7", {{16, U32, 7u}}},
        {0x9E, "RequestGoalDataByIndex:RequestID=7, goalIndex=-1", {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0xA0, "RequestGoalCount:RequestID=7", {{16, U32, 7u}}},
        {0xA1, "RequestMissionObjectiveCount:RequestID=7", {{16, U32, 7u}}},
        {0xA3, "RequestMissionObjectiveDataByIndex:RequestID=7, missionObjectiveIndex=-1",
         {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0xA4, "RequestFlightSegmentCount:RequestID=7", {{16, U32, 7u}}},
        {0xA6, "RequestFlightSegmentDataByIndex:RequestID=7, flightSegmentIndex=-1",
         {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0xA9, "GenerateFlightAnalysisDiagrams:", {}},
        {0xAA, "RequestLandingTriggerCount:RequestID=7", {{16, U32, 7u}}},
        {0xAB, "RequestLandingTriggerLandingInfoCount:RequestID=7, landingTriggerIndex=-1",
         {{16, U32, 7u}, {20, U32, 0xFFFFFFFFu}}},
        {0xAD, "RequestSessionDuration:RequestID=7", {{16, U32, 7u}}},
        {0xB0, "StartRecorder:", {}},
        {0xB7, "RequestTrafficSettings:RequestID=7", {{16, U32, 7u}}},
};

TEST_F(UnpackTest, InlineDecodingsTraceAndCall) {
    for (const InlineRequest& r : kInlineRequests) {
        Message m(16 + 4 * static_cast<uint32_t>(r.fields.size()), 2, 0xF0000000u + r.id, 1);
        std::string args;
        for (const InlineField& f : r.fields) {
            m.put(f.offset, f.bits);
            if (!args.empty()) args += ", ";
            args += f.kind == U32 ? std::to_string(f.bits) : dispatch_test::arg_text(std::bit_cast<float>(f.bits));
        }
        EXPECT_EQ(r.trace, run(m)) << std::hex << r.id;
        EXPECT_TRUE(g.sent.empty()) << std::hex << r.id;
        const bool outside = r.id == 0x02 || r.id == 0x23 || r.id == 0xA9;  // no session method
        const std::string request = std::string(r.trace).substr(0, std::string(r.trace).find(':'));
        EXPECT_EQ(outside ? Strings{} : Strings{request + "(" + args + ")"}, g.calls) << std::hex << r.id;
    }
}

TEST_F(UnpackTest, TraceTextsByFieldKind) {
    const GUID guid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const struct {
        Message message;
        const char* expected;  // a pattern
    } cases[] = {
        {Message(564, 2, 0xF0000028, 1)
             .text(16, "Title A")
             .text(272, "N123")
             .put(284, -5)
             .text(288, "plan.pln")
             .put(548, 0.25)
             .put(556, 1u)
             .put(560, 0xFFFFFFFFu),
         "AICreateEnrouteATCAircraft:szContainerTitle=\"Title A\", szTailNumber=\"N123\", iFlightNumber=-5, "
         "szFlightPlanPath=\"plan\\.pln\", dFlightPlanPosition=0\\.250000, bTouchAndGo=1, RequestID=-1"},
        {Message(332, 2, 0xF000002A, 1).text(16, "Ball").put(272, 4242u).put(276, 9u).put(328, 31u),
         "AICreateSimulatedObject:szContainerTitle=\"Ball\", InitPos=4242, RequestID=31"},
        {Message(32, 2, 0xF000002E, 1).put(16, guid),
         "ExecuteMissionAction:guidInstanceId=\\[GUID NOT DISPLAYED\\]"},
        {Message(212, 2, 0xF000006C, 1).put(16, guid).put(32, 2u).text(36, "Cam").put(164, 1.0).put(172, 2.0)
             .put(180, -3.5).put(188, 10.0),
         "CreateCameraDefinition:guidCamera=\\[GUID NOT DISPLAYED\\], ViewType=2, szTitle=\"Cam\", "
         "xyzBias=\\{1\\.000000, 2\\.000000, -3\\.500000\\}, pbhBias=\\{10\\.000000, 0\\.000000, 0\\.000000\\}"},
        {Message(168, 2, 0xF000004B, 1).text(16, "obs").put(144, 1.0),
         "SetObserverPosition:szName=\"obs\", Position=0"},
        {Message(224, 2, 0xF0000047, 1).text(16, "obs").put(144, 77u),
         "CreateObserver:szName=\"obs\", ObserverData=77"},
        {Message(40, 2, 0xF0000010, 1).put(16, 3u).put(32, 4u),
         "SetDataOnSimObject:DefineID=3, ObjectID=0, Flags=0, ArrayCount=0, cbUnitSize=4, pDataSet=-?\\d+"},
        {Message(540, 2, 0xF0000036, 1).text(16, "DialogMode").put(272, 1u).put(276, 0.5f).text(280, "x%sy"),
         "SetSystemState:szState=\"DialogMode\", dwInteger=1, fFloat=0\\.500000, szString=\"x%sy\""},
        {Message(2588, 4, 0xF000003E, 1).text(16, "f").text(276, "t").text(536, "d").put(2584, 2u),
         "FlightSave:szFileName=\"f\", szTitle=\"t\", szDescription=\"d\", Flags=2"},
        {Message(20, 2, 0xF0000003, 1), "Test: type=0"},
        {Message(16, 2, 0xF0000002, 1), "Close: "},
    };
    for (const auto& c : cases) {
        const std::string text = run(c.message);
        EXPECT_TRUE(std::regex_match(text, std::regex(c.expected))) << text;
    }
}

// One request of each family with a good record: the session method gets every field in record order.
TEST_F(UnpackTest, SessionMethodsGetTheFieldsInRecordOrder) {
    const GUID guid = {0xCAFE0001, 0, 0, {}};
    const struct {
        Message message;
        const char* call;
    } cases[] = {
        {Message(564, 2, 0xF0000028, 1).text(16, "Title A").text(272, "N1").put(284, -5).text(288, "p")
             .put(548, 0.25).put(556, 1u).put(560, 8u),
         "AICreateEnrouteATCAircraft(\"Title A\"/7, \"N1\"/2, i-5, \"p\"/1, d0.25, 1, 8)"},
        {Message(544, 2, 0xF000000C, 1).put(16, 4u).text(20, "PLANE ALTITUDE").text(276, "feet").put(532, 4u)
             .put(536, 0.5f).put(540, 0xFFFFFFFFu),
         "AddToDataDefinition(4, \"PLANE ALTITUDE\"/14, \"feet\"/4, 4, f0.5, 4294967295)"},
        {Message(110, 2, 0xF0000016, 1).put(16, 3u).text(20, "a").text(50, "bb").text(80, ""),
         "RequestReservedKey(3, \"a\"/1, \"bb\"/2, \"\"/0)"},
        {Message(45, 2, 0xF000003C, 1).put(16, 1u).put(20, 2u).put(24, 1u).put(28, 9u).put(32, 100u),
         "SetClientData(1, 2, 1, 9, 100, data@36/9)"},
        {Message(40, 2, 0xF0000040, 1).put(16, 0x200u).put(20, 2.5f).put(24, 6u).put(28, 8u),
         "Text(512, f2.5, 6, 8, data@32/8)"},
        {Message(168, 2, 0xF000006D, 1).put(16, guid).text(32, "cam").put(160, 0u).put(164, 12u),
         "CreateCameraInstance(guidCAFE0001, \"cam\"/3, 0, 12)"},
        {Message(172, 2, 0xF0000092, 1).text(16, "o").put(144, 5u).put(148, 1.0).put(156, 2.0).put(164, 3.0),
         "ObserverAttachToEntityOn(\"o\"/1, 5, {1,2,3})"},
        {Message(344, 2, 0xF0000029, 1).text(16, "t").text(272, "n").put(340, 4u),
         "AICreateNonATCAircraft(\"t\"/1, \"n\"/1, record@284, 4)"},
        {Message(30, 2, 0xF000001E, 1).put(16, 60u).text(20, "KSEA"),
         "WeatherSetObservation(60, \"KSEA\"/4)"},
        {Message(293, 2, 0xF0000027, 1).text(16, "t").text(272, "n").text(284, "KSEA").put(289, 0x01020304u),
         "AICreateParkedATCAircraft(\"t\"/1, \"n\"/1, \"KSEA\"/4, 16909060)"},
        {Message(540, 2, 0xF0000036, 1).text(16, "ATC").put(272, 1u).put(276, 0.5f).text(280, "on"),
         "SetSystemState(\"ATC\"/3, 1, f0.5, \"on\"/2)"},
        {Message(32, 2, 0xF000002E, 1).put(16, guid), "ExecuteMissionAction(guidCAFE0001)"},
        {Message(2400, 2, 0xF000005C, 1).text(16, "t").put(328, 3u).put(332, guid).text(348, "p=1").put(2396, 2u),
         "AICreateObjectWithExternalSim(\"t\"/1, record@272, 3, guidCAFE0001, \"p=1\"/3, 2)"},
        {Message(336, 2, 0xF0000068, 1).text(16, "fx").put(296, 1.0).put(320, 1u).put(324, 9u).put(328, 4u)
             .put(332, -1),
         "CreateEffect(\"fx\"/2, record@272, {1,0,0}, 1, 9, 4, i-1)"},
        {Message(376, 2, 0xF0000062, 1).put(16, 7u).put(20, 1.5).text(68, "box").put(348, -2.0).put(372, 6u),
         "AttachObjectToSimObject(7, {1.5,0,0}, {0,0,0}, \"box\"/3, {0,0,0}, {-2,0,0}, 6)"},
        {Message(284, 2, 0xF0000033, 1).put(16, 1u).text(20, "Sub").put(276, 2u).put(280, 3u),
         "MenuAddSubItem(1, \"Sub\"/3, 2, 3)"},
        {Message(2588, 4, 0xF000003E, 1).text(16, "a.flt").text(276, "T").text(536, "D").put(2584, 1u),
         "FlightSave(\"a.flt\"/5, \"T\"/1, \"D\"/1, 1)"},
        {Message(288, 2, 0xF00000AF, 1).text(16, "r").put(276, -1).put(280, 12.5),
         "PlaybackRecording(\"r\"/1, i-1, d12.5)"},
        {Message(40, 2, 0xF00000A7, 1).put(16, 2u).put(20, guid).put(36, -3),
         "RequestFlightSegmentRangeData(2, guidCAFE0001, i-3)"},
        {Message(88, 2, 0xF0000054, 1).put(16, 1u).put(20, 47.5).put(60, 100.0).put(68, 10u).put(84, 0x10000u),
         "RequestGroundInfo(1, d47.5, d0, d0, d0, d0, d100, 10, 0, 0, 0, 65536)"},
        {Message(44, 2, 0xF00000B8, 1).put(16, 1u).put(20, 2u).put(24, 3u).put(28, 4u).put(32, 5u).put(36, 6u)
             .put(40, 7u),
         "SetTrafficSettings(1, 2, 3, 4, 5, 6, 7)"},
    };
    for (const auto& c : cases) {
        run(c.message);
        EXPECT_TRUE(exceptions().empty()) << c.call;
        EXPECT_EQ((Strings{c.call}), g.calls);
    }
}

TEST_F(UnpackTest, CameraNameOfFullLength) {
    Message m(144, 2, 0xF0000077, 1);
    m.fill(16, 128, 'n');
    EXPECT_EQ("", run(m));
    EXPECT_EQ((Strings{"2/1/1"}), exceptions());
    m.put<uint8_t>(143, 0);
    EXPECT_EQ("CameraZoomIn:szName=\"" + std::string(127, 'n') + "\"", run(m));
    EXPECT_EQ((Strings{"CameraZoomIn(\"" + std::string(127, 'n') + "\"/127)"}), g.calls);
}

TEST_F(UnpackTest, RequestWithoutSessionMethodIsNotSupported) {
    session_methods_set(nullptr);
    EXPECT_EQ("ClearDataDefinition:DefineID=5", run(Message(20, 2, 0xF000000D, 33).put(16, 5u)));
    EXPECT_EQ((Strings{"1/33/-1"}), exceptions());
    // String faults are still reported first.
    run(Message(144, 2, 0xF0000077, 34).fill(16, 128, 'n'));
    EXPECT_EQ((Strings{"2/34/1"}), exceptions());
}

TEST_F(UnpackTest, TestRequestIsEchoedWithItsTimes) {
    LARGE_INTEGER before;
    QueryPerformanceCounter(&before);
    g.receive_time = before.QuadPart;
    run(Message(20, 2, 0xF0000003, 1));
    EXPECT_TRUE(g.sent.empty());

    g.receive_time = before.QuadPart;
    EXPECT_EQ("Test: type=5", run(Message(20, 2, 0xF0000003, 1).put(16, 5u)));
    ASSERT_EQ(1u, g.sent.size());
    const dispatch_test::Sent& echo = g.sent[0];
    EXPECT_EQ(1, echo.connection);
    ASSERT_EQ(48u, echo.bytes.size());
    EXPECT_EQ(48u, echo.word(0));
    EXPECT_EQ(21u, echo.word(4));
    EXPECT_EQ(0x10001u, echo.word(8));
    for (size_t offset = 12; offset < 28; offset += 4) EXPECT_EQ(0u, echo.word(offset)) << offset;
    EXPECT_EQ(5u, echo.word(28));
    int64_t received, built;
    std::memcpy(&received, echo.bytes.data() + 32, 8);
    std::memcpy(&built, echo.bytes.data() + 40, 8);
    EXPECT_EQ(before.QuadPart, received);
    EXPECT_LE(received, built);
}

TEST_F(UnpackTest, WeatherRateAndFlightDiagramsGoToTheirModules) {
    standin_log_reset();
    run(Message(20, 2, 0xF0000023, 1).put(16, 30u));
    run(Message(16, 2, 0xF00000A9, 2));
    EXPECT_EQ((Strings{"SetDynamicWeather(30)", "GenerateFlightAnalysisDiagrams()"}),
              standin::read_texts(standin_log_count, standin_log_get));
    EXPECT_TRUE(g.sent.empty());
    EXPECT_TRUE(g.calls.empty());
}

}  // namespace
