// Cameras, views and camera definitions, dispatched as whole request records.
#include <winsock2.h>  // before windows.h, which the shell headers bring
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "shell/windows/awind_data.hxx"
#include "velalink/services/cameras/client_views.hxx"
#include "velalink/services/cameras/test_support/cameras_fixture.hxx"
#include "velalink/services/test_support/flight_unload_event.hxx"

namespace cameras_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kNoException = "1/77/-1";

Message relative_6dof(const float v[6]) {
    Message m = request(0x30, 40);
    for (int i = 0; i < 6; ++i) m.put(16 + 4 * i, v[i]);
    return m;
}
Message named(uint32_t id, uint32_t size, const std::string& name) { return request(id, size).text(16, name); }
Message create_definition(uint32_t n, uint32_t view_type, const std::string& title) {
    Message m = request(0x6C, 212);
    m.put(16, guid_of(n)).put(32, view_type).text(36, title);
    const double xyz[3] = {1.25, 2.5, -3.0}, pbh[3] = {10.0, -20.0, 30.5};
    for (int i = 0; i < 3; ++i) m.put(164 + 8 * i, xyz[i]).put(188 + 8 * i, pbh[i]);
    return m;
}
Message create_instance(uint32_t n, const std::string& name, uint32_t object, uint32_t request_id) {
    return request(0x6D, 168).put(16, guid_of(n)).text(32, name).put(160, object).put(164, request_id);
}
Message delete_instance(uint32_t n, uint32_t instance) {
    return request(0x6E, 36).put(16, guid_of(n)).put(32, instance);
}
std::string guid_text(uint32_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08X-1111-2222-0102-030405060708}", n);
    return text;
}
std::string template_of(uint32_t n) {
    CGuid guid{guid_of(n)};
    char text[512] = {};
    return standin_viewwindow_definition_template(guid, text, sizeof text) < 0 ? "unknown" : text;
}

TEST_F(CamerasTest, OffsetsAndAnglesKeepTheLargestFloatAndAreLimitedOtherwise) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in[6];
        float out[6];
    } cases[] = {
        {{FLT_MAX, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0}},
        {{5000, 0, 0, -720, 0, 0}, {1024, 0, 0, -180, 0, 0}},
        {{3.4028233e38f, 0, 0, 3.4028233e38f, 0, 0}, {1024, 0, 0, 180, 0, 0}},
        {{nan, -inf, -2000, nan, 200, FLT_MAX}, {1024, -1024, -1024, 180, 180, 30}},
        {{-1024, 1023.5f, FLT_MAX, -180, 179.5f, FLT_MAX}, {-1024, 1023.5f, 7, -180, 179.5f, 30}},
    };
    standin_viewwindow_view_create("Main");
    const float start[6] = {5, 6, 7, 10, 20, 30};
    for (const Case& c : cases) {
        g.sent.clear();
        send(relative_6dof(start));
        send(relative_6dof(c.in));
        send(request(0x96, 20).put(16, 41u));
        ASSERT_EQ(1u, g.sent.size());
        const Sent& reply = g.sent[0];
        EXPECT_EQ(40u, reply.word(0));
        EXPECT_EQ(42u, reply.word(8));
        EXPECT_EQ(41u, reply.word(12));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.out[i], float_at(reply, 16 + 4 * i)) << "value " << i;
    }
}

TEST_F(CamerasTest, MainCameraRequestsWithoutAMainCameraAreRefused) {
    const std::vector<Message> requests = {
        request(0x30, 40), request(0x86, 44), request(0x89, 148), request(0x79, 16), request(0x7A, 16),
        request(0x83, 144), request(0x85, 144), request(0x76, 24), request(0x74, 20), request(0x75, 20),
        request(0x73, 20), request(0x81, 144), request(0x96, 20), request(0x9B, 20), request(0x9C, 20),
    };
    AWIND bare{};  // a default 3D window without a camera
    bare.title = "Bare";
    bare.type = WINDOW_TYPE_VIEW3D;
    for (bool with_window : {false, true}) {
        if (with_window) {
            standin_viewwindow_window_add(&bare, FALSE);
            standin_viewwindow_default_set(&bare);
        }
        g.sent.clear();
        for (const Message& m : requests) send(m);
        EXPECT_EQ(std::vector<std::string>(requests.size(), kNoException), exceptions());
        EXPECT_EQ(requests.size(), g.sent.size());
    }
    standin_viewwindow_window_remove(&bare);
}

TEST_F(CamerasTest, SmoothMovesPassTheValuesUnchanged) {
    standin_viewwindow_view_create("Main");
    send(request(0x86, 44).put(16, 5000.0f).put(28, -720.0f).put(40, 2.5f));
    EXPECT_THAT(calls("camera(Main)."), ElementsAre("camera(Main).SmoothMove(5000, 0, 0, -720, 0, 0, 2.5)"));
}

class SharedDefinitionTest : public CamerasTest {
protected:
    void SetUp() override {
        CamerasTest::SetUp();
        main_ = standin_viewwindow_view_create("Main");
        a_ = standin_viewwindow_view_create("A");
        b_ = standin_viewwindow_view_create("B");
        send(create_definition(1, 1, "Chase"));
        const CGuid chase{guid_of(1)};
        camera(a_)->SetDefinition(&chase);
        camera(b_)->SetDefinition(&chase);
        standin_viewwindow_log_clear();
        g.sent.clear();
    }
    AWIND *main_ = nullptr, *a_ = nullptr, *b_ = nullptr;
};

TEST_F(SharedDefinitionTest, EveryMatchActsOnEachFirstMatchOnTheFirstAndReadingTakesTheLast) {
    send(named(0x71, 152, "Chase").put(144, 50.0f).put(148, 40.0f));
    send(named(0x82, 272, "Chase").text(144, "Bloom"));
    send(named(0x88, 276, "chase").text(144, "Tower").put(272, 3.0f));
    send(named(0x72, 168, "Chase").put(144, 1.0f));
    EXPECT_THAT(module_log(), ElementsAre("camera(A).SetFov(50, 40)", "camera(B).SetFov(50, 40)",
                                          "camera(A).AddPostProcess(Bloom)", "camera(B).AddPostProcess(Bloom)",
                                          "camera(A).Pan(Tower)", "camera(B).Pan(Tower)",
                                          "camera(A).SetOffset(1, 0, 0)", "camera(A).SetAngles(0, 0, 0)"));
    camera(b_)->SetFov(70.0f, 60.0f);
    send(named(0x95, 148, "Chase").put(144, 9u));
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ(24u, g.sent[0].word(0));
    EXPECT_EQ(43u, g.sent[0].word(8));
    EXPECT_EQ(9u, g.sent[0].word(12));
    EXPECT_EQ(70.0f, float_at(g.sent[0], 16));
    EXPECT_EQ(60.0f, float_at(g.sent[0], 20));
    EXPECT_THAT(exceptions(), IsEmpty());
}

// A session's effects are bounded and leave the cameras with it, but for one another session added too.
TEST_F(SharedDefinitionTest, EffectsAreBoundedPerSessionAndLeaveWithIt) {
    g_sessions[4] = std::make_unique<velalink::ClientSession>(4, 40);
    dispatch(4, request(0x83, 144).text(16, "Shared"));
    send(named(0x82, 272, "Nowhere").text(144, "Lost"));  // no camera: nothing held
    send(named(0x82, 272, "Chase").text(144, "Bloom"));
    send(request(0x83, 144).text(16, "Shared"));
    for (int n = 2; n < 64; ++n) send(request(0x83, 144).text(16, "Main " + std::to_string(n)));
    send(request(0x83, 144).text(16, "Main 2"));  // held already
    EXPECT_THAT(exceptions(), IsEmpty());
    send(request(0x83, 144).text(16, "One too many"));
    EXPECT_EQ(std::vector<std::string>{"11/77/-1"}, exceptions());
    send(request(0x85, 144).text(16, "Main 2"));
    send(request(0x83, 144).text(16, "In its place"));
    EXPECT_EQ(std::vector<std::string>{"11/77/-1"}, exceptions()) << "a removed effect makes room";
    standin_viewwindow_log_clear();
    end_session();
    const std::vector<std::string> removed = calls("camera(A).Remove");
    EXPECT_THAT(removed, ElementsAre("camera(A).RemovePostProcess(Bloom)"));
    EXPECT_EQ(62u, calls("camera(Main).RemovePostProcess").size());
    EXPECT_THAT(calls("camera(Main).RemovePostProcess(Shared)"), IsEmpty()) << "session 4 holds it";
    EXPECT_EQ(1, standin_viewwindow_post_processes(main_));
    g_sessions.erase(4);
    EXPECT_EQ(0, standin_viewwindow_post_processes(main_));
}

TEST_F(SharedDefinitionTest, AWindowNameActsOnThatWindowOnly) {
    send(named(0x77, 144, "B"));
    send(named(0x6F, 148, "B").put(144, 33.0f));
    EXPECT_THAT(module_log(), ElementsAre("camera(B).ZoomIn()", "camera(B).SetHorizontalFov(33)"));
}

TEST_F(SharedDefinitionTest, ANameOfNothingChangesNothingAndReadingItIsRefused) {
    // Main shows no definition: an unknown name must not reach it through the all-zero GUID.
    send(named(0x77, 144, "Nowhere"));
    send(named(0x71, 152, "Nowhere").put(144, 50.0f).put(148, 40.0f));
    send(named(0x87, 172, "Nowhere"));
    send(named(0x7C, 144, "Nowhere"));
    EXPECT_THAT(module_log(), IsEmpty());
    EXPECT_THAT(g.sent, IsEmpty());
    send(named(0x95, 148, "Nowhere"));
    send(named(0x72, 168, "Nowhere"));
    send(named(0x97, 148, "Nowhere"));
    send(named(0x99, 148, "Nowhere"));
    EXPECT_EQ(std::vector<std::string>(4, kNoException), exceptions());
    EXPECT_EQ(4u, g.sent.size());
}

TEST_F(SharedDefinitionTest, TheMainCameraRequestsReachTheDefaultWindow) {
    send(request(0x79, 16));
    send(request(0x76, 24).put(16, 80.0f).put(20, 50.0f));
    send(request(0x83, 144).text(16, "Night"));
    send(request(0x89, 148).text(16, "Tower"));
    send(request(0x81, 144).text(16, "Chase"));  // ChangeView
    EXPECT_THAT(module_log(), ElementsAre("camera(Main).ZoomIn()", "camera(Main).SetFov(80, 50)",
                                          "camera(Main).AddPostProcess(Night)", "camera(Main).Pan(Tower)",
                                          "camera(Main).SetDefinition(" + guid_text(1) + ")"));
    send(request(0x9B, 20).put(16, 4u));
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ(43u, g.sent[0].word(8));
    EXPECT_EQ(80.0f, float_at(g.sent[0], 16));
    EXPECT_EQ(50.0f, float_at(g.sent[0], 20));
}

TEST_F(SharedDefinitionTest, SensorModesGoByDefinition) {
    send(named(0x67, 148, "Chase").put(144, 3u));
    send(named(0x98, 148, "Chase").put(144, 8u));
    const CGuid chase{guid_of(1)};
    camera(main_)->SetDefinition(&chase);
    send(request(0x73, 20).put(16, 5u));
    send(request(0x9C, 20).put(16, 6u));
    send(named(0x98, 148, "Nowhere").put(144, 7u));
    ASSERT_EQ(3u, g.sent.size());
    EXPECT_EQ((std::vector<uint32_t>{20, 44, 8, 3}),
              (std::vector<uint32_t>{g.sent[0].word(0), g.sent[0].word(8), g.sent[0].word(12), g.sent[0].word(16)}));
    EXPECT_EQ((std::vector<uint32_t>{44, 6, 5}),
              (std::vector<uint32_t>{g.sent[1].word(8), g.sent[1].word(12), g.sent[1].word(16)}));
    EXPECT_THAT(exceptions(), ElementsAre(kNoException));
}

TEST_F(CamerasTest, CameraCommandsOneToFifteenAreReplayedOneLower) {
    for (uint32_t command : {0u, 1u, 15u, 16u, 0xFFFFFFFFu}) send(request(0x46, 36).put(16, guid_of(4)).put(32, command));
    EXPECT_THAT(module_log(), ElementsAre("CameraSimulateUserAction(" + guid_text(4) + ", 0) unknown",
                                          "CameraSimulateUserAction(" + guid_text(4) + ", 14) unknown"));
    EXPECT_THAT(g.sent, IsEmpty());
}

TEST_F(CamerasTest, UnsupportedSettingsAreRefusedAfterTheStringCheck) {
    send(named(0x66, 148, "Main").put(144, 2u));
    send(request(0x45, 36).put(16, guid_of(1)).put(32, 1u));
    send(request(0x66, 148).fill(16, 128, 'x'));
    send(request(0x7B, 272).text(16, "Chase").fill(144, 128, 'y'));
    EXPECT_THAT(exceptions(), ElementsAre(kNoException, kNoException, "2/77/1", "2/77/2"));
    EXPECT_THAT(module_log(), IsEmpty());
}

TEST_F(CamerasTest, DefinitionTemplatesAreFilledByViewType) {
    send(create_definition(1, 2, "Chase"));
    send(create_definition(2, 5, ""));
    send(create_definition(3, 0, "Nose"));
    EXPECT_EQ("Custom|Center|Swivel|Swivel|none|Container|null|Chase; 48=1,0,1,10,30,5,0.25,5; 80=0; "
              "84=1 1 1 0 1 0 0 0 0 1 0; 96=37.5,0.8,45; xyz=1.25,2.5,-3; pbh=10,-20,30.5",
              template_of(1));
    EXPECT_EQ("Custom|null|null|null|none|null|null|null; 48=1,0,1,10,30,5,0.25,5; 80=0; "
              "84=1 1 1 0 1 0 0 0 1 1 0; 96=37.5,0.8,45; xyz=null; pbh=10,-20,30.5",
              template_of(2));
    EXPECT_EQ("Custom|Cockpit|Ordinal|Ordinal|none|null|null|Nose; 48=1,0,1,10,30,5,0.25,5; 80=0; "
              "84=1 0 1 0 1 0 1 0 0 1 0; 96=37.5,0.8,45; xyz=1.25,2.5,-3; pbh=10,-20,30.5",
              template_of(3));
    EXPECT_THAT(g.sent, IsEmpty());
    const velalink::ClientCameraList* list = velalink::client_camera_list(kClient);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3u, list->entries().size());
    for (const velalink::ClientCameraEntry& entry : list->entries()) EXPECT_EQ(1u, entry.created);
}

TEST_F(CamerasTest, BiasesBeyondTheFloatRangeStopAtItAndNaNGivesZero) {
    Message m = create_definition(4, 2, "Chase");
    const double xyz[3] = {1e300, -1e300, std::nan("")}, pbh[3] = {std::nan(""), 3e38, -4e38};
    for (int i = 0; i < 3; ++i) m.put(164 + 8 * i, xyz[i]).put(188 + 8 * i, pbh[i]);
    send(m);
    EXPECT_THAT(template_of(4), testing::EndsWith("xyz=3.40282e+38,-3.40282e+38,0; pbh=0,3e+38,-3.40282e+38"));
}

TEST_F(CamerasTest, ADefinitionThatExistsIsRefusedAndLeavesTheListAlone) {
    send(create_definition(1, 1, "Chase"));
    send(create_definition(1, 1, "Other"));  // the GUID exists
    send(create_definition(2, 1, "Chase"));  // the name exists
    send(create_definition(3, 1, "Zero").put(16, GUID{}));  // the module refuses a template without a GUID
    EXPECT_THAT(exceptions(), ElementsAre("29/77/2", "29/77/2", "1/77/2"));
    ASSERT_NE(nullptr, velalink::client_camera_list(kClient));
    EXPECT_EQ(1u, velalink::client_camera_list(kClient)->entries().size());
}

TEST_F(CamerasTest, InstancesAreAssignedTheirIdsAndUnknownOnesAreRefused) {
    send(create_definition(1, 1, "Chase"));
    standin_aircraft_object_add(9, TRUE);
    send(create_instance(1, "Front", 0, 21));
    send(create_instance(1, "Side", 9, 22));
    send(create_instance(7, "Lost", 0, 23));  // no such definition
    send(delete_instance(1, 99));
    EXPECT_THAT(calls("window_add_camera_instance_by_id"),
                ElementsAre("window_add_camera_instance_by_id(" + guid_text(1) + ", Front, 1) = 1",
                            "window_add_camera_instance_by_id(" + guid_text(1) + ", Side, 9) = 2",
                            "window_add_camera_instance_by_id(" + guid_text(7) + ", Lost, 1) = 0"));
    const std::vector<Sent> assigned = replies();
    ASSERT_EQ(2u, assigned.size());
    for (uint32_t i = 0; i < 2; ++i) {
        const Sent& reply = assigned[i];
        EXPECT_EQ((std::vector<uint32_t>{20, 21, 12, 21u + i, 1u + i}),
                  (std::vector<uint32_t>{reply.word(0), reply.word(4), reply.word(8), reply.word(12), reply.word(16)}));
    }
    EXPECT_THAT(exceptions(), ElementsAre("1/77/2", "1/77/2"));
    send(delete_instance(1, 1));
    EXPECT_EQ(1u, standin_viewwindow_instance_count(CGuid{guid_of(1)}));
    const velalink::ClientCameraList* list = velalink::client_camera_list(kClient);
    ASSERT_EQ(1u, list->entries().size());
    EXPECT_EQ(std::set<uint32_t>{2}, list->entries()[0].instances);
}

TEST_F(CamerasTest, AnEndingSessionDeletesItsInstancesThenTheDefinitionsItCreated) {
    g_sessions[4] = std::make_unique<velalink::ClientSession>(4, 40);
    dispatch(4, create_definition(2, 1, "Theirs"));
    send(create_definition(1, 1, "Mine"));
    send(create_instance(2, "OnTheirs", 0, 1));
    send(create_instance(1, "First", 0, 2));
    send(create_instance(1, "Second", 0, 3));
    send(delete_instance(1, 2));
    standin_viewwindow_log_clear();
    end_session();
    EXPECT_THAT(module_log(), ElementsAre("window_delete_camera_instance(" + guid_text(1) + ", 3) = 1",
                                          "window_delete_camera_definition(" + guid_text(1) + ") = 1",
                                          "window_delete_camera_instance(" + guid_text(2) + ", 1) = 1"));
    EXPECT_EQ(nullptr, velalink::client_camera_list(kClient));
    standin_viewwindow_log_clear();
    g_sessions.erase(4);
    EXPECT_THAT(module_log(), ElementsAre("window_delete_camera_definition(" + guid_text(2) + ") = 1"));
}

TEST_F(CamerasTest, AnUnloadedFlightTakesEveryClientsCamerasAway) {
    platform::chain_system_init();
    send(create_definition(1, 1, "Mine"));
    send(create_instance(1, "First", 0, 2));
    standin_viewwindow_log_clear();
    chain_execute(16, 54, nullptr);
    EXPECT_THAT(module_log(), IsEmpty());
    chain_execute(16, 55, nullptr);
    EXPECT_THAT(module_log(), ElementsAre("window_delete_camera_instance(" + guid_text(1) + ", 1) = 1",
                                          "window_delete_camera_definition(" + guid_text(1) + ") = 1"));
    EXPECT_TRUE(velalink::client_camera_list(kClient)->empty());
    standin_viewwindow_log_clear();
    end_session();
    EXPECT_THAT(module_log(), IsEmpty());
    platform::chain_system_shutdown();
}

TEST_F(CamerasTest, OpenViewShowsTheNamedDefinitionAndTitlesOnlyWithATitle) {
    send(create_definition(1, 1, "Chase"));
    send(named(0x7B, 272, "Chase"));  // the module opens no window: nothing more
    standin_viewwindow_open_without_layer_set(TRUE);
    send(named(0x7B, 272, "Chase"));
    send(named(0x7B, 272, "Chase").text(144, "%s Tower"));
    EXPECT_THAT(module_log(),
                testing::IsSupersetOf({std::string("camera(View 1).SetDefinition(") + guid_text(1) + ")",
                                       std::string("camera(View 2).SetDefinition(") + guid_text(1) + ")",
                                       std::string("set_window_title_text(View 2, %s Tower)")}));
    EXPECT_EQ(1u, calls("set_window_title_text").size());
    EXPECT_EQ(2u, calls("camera(").size());
    EXPECT_THAT(g.sent, IsEmpty());
}

// The session holds at most 16 views at once; they close at flight unload and when it ends.
TEST_F(CamerasTest, ASessionsViewsAreBoundedAndCloseAtFlightUnloadAndWithTheSession) {
    service_test::FlightUnloadEvent unload;
    standin_viewwindow_open_without_layer_set(TRUE);
    for (int n = 0; n < 17; ++n) send(named(0x7B, 272, "Chase"));
    EXPECT_THAT(exceptions(), ElementsAre("11/77/-1"));
    EXPECT_EQ(16u, calls("view_window_open").size());
    g.sent.clear();
    send(named(0x7C, 144, "View 3"));  // closed by name: room for one more
    send(named(0x7B, 272, "Chase"));
    EXPECT_THAT(exceptions(), IsEmpty());
    standin_viewwindow_log_clear();
    unload.fire();
    EXPECT_EQ(16u, calls("view_window_close").size());
    EXPECT_EQ(nullptr, get_default_3d_window());

    send(named(0x7B, 272, "Chase"));
    send(named(0x7B, 272, "Chase"));
    AWIND* theirs = standin_viewwindow_view_create("Theirs");  // not the session's: it stays
    standin_viewwindow_log_clear();
    end_session();
    EXPECT_THAT(calls("view_window_close"), ElementsAre("view_window_close(View 18)"));
    chain_execute(1, 0, nullptr);  // the next frame
    EXPECT_THAT(calls("view_window_close"), ElementsAre("view_window_close(View 18)", "view_window_close(View 19)"));
    EXPECT_EQ(theirs, get_default_3d_window());
}

// An ended session's views close one a piece, the first as it ends, the rest on the frames after (closing a
// window took milliseconds under Wine); its camera definitions go after the views that may show them. A window
// closed meanwhile is not closed again; an unloaded flight or a stopped server takes the rest at once.
TEST_F(CamerasTest, AnEndedSessionsViewsCloseAPieceAtATimeBeforeItsDefinitions) {
    service_test::FlightUnloadEvent unload;
    standin_viewwindow_open_without_layer_set(TRUE);
    const std::string deleted = "window_delete_camera_definition(" + guid_text(1) + ") = 1";
    for (const char* then : {"frames", "unload", "stop"}) {
        g_sessions[kConnection] = std::make_unique<velalink::ClientSession>(kConnection, kClient);
        send(create_definition(1, 1, "Chase"));
        for (int n = 0; n < 16; ++n) send(named(0x7B, 272, "Chase"));
        ASSERT_THAT(exceptions(), IsEmpty());
        const std::vector<std::string> opened = calls("view_window_open");
        ASSERT_EQ(16u, opened.size());
        AWIND** list = nullptr;
        DWORD count = 0;
        ASSERT_EQ(0, window_list_get(&list, &count, WINDOW_TYPE_VIEW3D));
        ASSERT_EQ(16u, count);
        const std::string second = list[1]->title;
        window_list_free(&list);
        standin_viewwindow_log_clear();
        end_session();
        EXPECT_EQ(1u, calls("view_window_close").size()) << then;
        EXPECT_THAT(calls("window_delete_camera_definition"), IsEmpty()) << then;
        g_sessions[kConnection + 1] = std::make_unique<velalink::ClientSession>(kConnection + 1, kClient + 1);
        dispatch(kConnection + 1, named(0x7C, 144, second.c_str()));  // another client closes one by name
        g_sessions.erase(kConnection + 1);
        if (std::string(then) == "frames") {
            for (int frame = 0; frame < 40 && !calls("window_delete_camera_definition").size(); ++frame)
                chain_execute(1, 0, nullptr);
        } else if (std::string(then) == "unload") {
            unload.fire();
        } else {
            velalink::client_views_leave_all();
        }
        const std::vector<std::string> log = module_log();
        EXPECT_EQ(16u, calls("view_window_close").size()) << then << ": each window closed once";
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "view_window_close(" + second + ")")) << then;
        const auto last_close = std::find_if(log.rbegin(), log.rend(), [](const std::string& entry) {
            return entry.compare(0, 17, "view_window_close") == 0;
        });
        const auto definition = std::find(log.begin(), log.end(), deleted);
        ASSERT_NE(log.end(), definition) << then;
        EXPECT_LT(log.rend() - last_close - 1, definition - log.begin()) << then << ": the views close first";
        AWIND** after = nullptr;
        ASSERT_EQ(0, window_list_get(&after, &count, WINDOW_TYPE_VIEW3D));
        EXPECT_EQ(0u, count) << then;
        window_list_free(&after);
        standin_viewwindow_log_clear();
    }
}

TEST_F(CamerasTest, ViewWindowsArePlacedSizedDockedAndClosedByName) {
    HWND child = CreateWindowExA(0, "STATIC", "Panel", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, child);
    AWIND panel{};
    panel.title = "Panel";
    panel.type = WINDOW_TYPE_VIEW3D;
    panel.private_data = shell::awind_data_create();
    ASSERT_NE(nullptr, panel.private_data);
    shell::data_of(&panel)->child = child;
    standin_viewwindow_window_add(&panel, FALSE);

    send(named(0x7F, 152, "Panel").put(144, 40u).put(148, 50u));
    send(named(0x80, 152, "Panel").put(144, 320u).put(148, 240u));
    RECT r;
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ((std::vector<LONG>{40, 50, 360, 290}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    send(named(0x99, 148, "Panel").put(144, 5u));
    send(named(0x9A, 148, "Panel").put(144, 6u));
    ASSERT_EQ(2u, g.sent.size());
    EXPECT_EQ((std::vector<uint32_t>{24, 45, 5, 40, 50}),
              (std::vector<uint32_t>{g.sent[0].word(0), g.sent[0].word(8), g.sent[0].word(12), g.sent[0].word(16),
                                     g.sent[0].word(20)}));
    EXPECT_EQ((std::vector<uint32_t>{24, 46, 6, 320, 240}),
              (std::vector<uint32_t>{g.sent[1].word(0), g.sent[1].word(8), g.sent[1].word(12), g.sent[1].word(16),
                                     g.sent[1].word(20)}));
    send(named(0x7D, 144, "Panel"));  // UndockView: the window step needs no camera
    EXPECT_NE(0u, panel.flags & AWIND_FLAG_UNDOCKED);
    send(named(0x7E, 144, "Panel"));
    EXPECT_EQ(0u, panel.flags & AWIND_FLAG_UNDOCKED);

    AWIND bare{};  // listed, but not open in the window layer: its position cannot be read
    bare.title = "Bare";
    bare.type = WINDOW_TYPE_VIEW3D;
    standin_viewwindow_window_add(&bare, FALSE);
    g.sent.clear();
    send(named(0x99, 148, "Bare").put(144, 7u));
    send(named(0x9A, 148, "Bare").put(144, 8u));
    EXPECT_THAT(exceptions(), ElementsAre(kNoException, kNoException));
    EXPECT_EQ(2u, g.sent.size());

    send(named(0x7C, 144, "Bare"));
    EXPECT_THAT(calls("view_window_close"), ElementsAre("view_window_close(Bare)"));
    EXPECT_EQ(nullptr, window_get_by_name("Bare", WINDOW_TYPE_VIEW3D));

    standin_viewwindow_window_remove(&panel);
    DestroyWindow(child);
    shell::awind_data_destroy(&panel);
}

}  // namespace
}  // namespace cameras_test
