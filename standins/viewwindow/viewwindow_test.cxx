#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "standins/support/control.hxx"
#include "appframe/menus.h"
#include "standins/menurender/control.h"
#include "standins/viewwindow/control.h"

namespace {

std::vector<std::string> log_texts() {
    return standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
}

std::vector<AWIND*> listed(WINDOW_TYPE type) {
    AWIND** list = nullptr;
    DWORD count = 0;
    EXPECT_EQ(0u, window_list_get(&list, &count, type));
    std::vector<AWIND*> windows(list, list + count);
    window_list_free(&list);
    EXPECT_EQ(nullptr, list);
    return windows;
}

IViewCamera* camera(AWIND* view) { return static_cast<IViewCamera*>(view->view); }

class ViewWindow : public testing::Test {
protected:
    void SetUp() override { standin_viewwindow_reset(); }
    void TearDown() override { standin_viewwindow_reset(); }
};

TEST_F(ViewWindow, ListsFindsAndSelectsWindows) {
    AWIND* a = standin_viewwindow_view_create("Main View");
    AWIND* b = standin_viewwindow_view_create("Tower");
    AWIND tool = {};
    tool.title = "Tool";
    tool.type = 4;
    AWIND panel = {};
    panel.title = "Panel";
    panel.type = 5;
    standin_viewwindow_window_add(&tool, FALSE);
    standin_viewwindow_window_add(&panel, TRUE);

    EXPECT_EQ((std::vector<AWIND*>{a, b}), listed(3));
    EXPECT_EQ((std::vector<AWIND*>{&tool}), listed(4));
    EXPECT_TRUE(listed(9).empty());
    AWIND** list = nullptr;
    EXPECT_EQ(0xFFFFFFFFu, window_list_get(&list, nullptr, 3));
    DWORD count = 0;
    ASSERT_EQ(0u, panel_windows_get(&list, &count));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(&panel, list[0]);
    window_list_free(&list);

    EXPECT_EQ(b, window_get_by_name("TOWER", 3));
    EXPECT_EQ(nullptr, window_get_by_name("Tower", 4));
    EXPECT_EQ(&tool, window_get_by_name("tool", 4));

    EXPECT_EQ(a, get_default_3d_window());
    EXPECT_EQ(a, window_get_active_awind());
    view_window_select(b);
    EXPECT_EQ(b, window_get_active_awind());
    EXPECT_EQ(b, get_in_focus_window());
    AWIND stranger = {};
    view_window_select(&stranger);  // unknown windows are not selected
    EXPECT_EQ(b, window_get_active_awind());
    standin_viewwindow_default_set(b);
    EXPECT_EQ(b, get_default_3d_window());
    standin_viewwindow_window_remove(b);
    EXPECT_EQ(a, get_default_3d_window());
    EXPECT_EQ(a, window_get_active_awind());

    a->flags |= AWIND_FLAG_UNDOCKED;
    EXPECT_EQ(1u, get_num_undocked_windows(3));
    EXPECT_EQ(0u, get_num_undocked_windows(4));
    EXPECT_FALSE(is_window_panel_only(a));
    toggle_panel_only_view();
    EXPECT_TRUE(is_window_panel_only(a));
    EXPECT_FALSE(is_window_panel_only(&tool));
    standin_viewwindow_options_set(FALSE, 2);
    EXPECT_FALSE(window_titles_get());
    EXPECT_EQ(2u, window_axis_indicator_get());
}

TEST_F(ViewWindow, TitlesChangeAndRegisteredRecordsGetTheirsBack) {
    AWIND tool = {};
    tool.title = "Tool";
    tool.type = 4;
    standin_viewwindow_window_add(&tool, FALSE);
    set_window_title_text(&tool, "Renamed");
    EXPECT_STREQ("Renamed", tool.title);
    EXPECT_EQ(&tool, window_get_by_name("renamed", 4));
    set_window_title_text(&tool, "Again");
    standin_viewwindow_window_remove(&tool);
    EXPECT_STREQ("Tool", tool.title);
    AWIND untitled = {};
    standin_viewwindow_window_add(&untitled, FALSE);
    set_window_title_text(&untitled, "");
    standin_viewwindow_window_remove(&untitled);
    EXPECT_EQ(nullptr, untitled.title);

    AWIND* view = standin_viewwindow_view_create("View");
    set_window_title_text(view, "Chase");
    EXPECT_EQ(view, window_get_by_name("Chase", 3));
    set_window_title_text(&tool, "ignored");  // no longer listed
    EXPECT_STREQ("Tool", tool.title);
}

TEST_F(ViewWindow, OpensViewsOnlyThroughTheWindowLayer) {
    if (GetProcAddress(GetModuleHandleA(nullptr), "app_window_open@4"))
        GTEST_SKIP() << "the library's window layer is present; its tests open views";
    EXPECT_EQ(nullptr, view_window_open());
    EXPECT_TRUE(listed(3).empty());
    EXPECT_EQ((std::vector<std::string>{"view_window_open() = null (no window layer)"}), log_texts());
}

TEST_F(ViewWindow, CamerasKeepWhatTheyAreGivenAndLogIt) {
    AWIND* view = standin_viewwindow_view_create("Main");
    IViewCamera* cam = camera(view);
    ASSERT_NE(nullptr, cam);
    const float offset[3] = {1.5f, -2.0f, 3.0f}, angles[3] = {10.0f, 20.0f, -30.0f};
    cam->SetOffset(offset);
    cam->SetAngles(angles);
    const float* now = cam->GetOffset();
    EXPECT_EQ(-2.0f, now[1]);
    float p, b, h;
    cam->GetAngles(&p, &b, &h);
    EXPECT_EQ(-30.0f, h);
    cam->SmoothMove(4, 5, 6, 7, 8, 9, 2.5f);
    EXPECT_EQ(6.0f, cam->GetOffset()[2]);

    float hf, vf;
    cam->SetFov(100.0f, 0.5f);
    cam->GetFov(&hf, &vf);
    EXPECT_EQ(100.0f, hf);
    EXPECT_EQ(1.0f, vf);  // limited to 1..179
    cam->ZoomIn();
    cam->GetFov(&hf, &vf);
    EXPECT_EQ(50.0f, hf);
    cam->ZoomOut();
    cam->ZoomOut();
    cam->GetFov(&hf, &vf);
    EXPECT_EQ(179.0f, hf);
    cam->SetHorizontalFov(70.0f);
    cam->SetVerticalFov(40.0f);
    cam->GetFov(&hf, &vf);
    EXPECT_EQ(70.0f, hf);
    EXPECT_EQ(40.0f, vf);

    const CGuid definition = {{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}};
    cam->SetDefinition(&definition);
    EXPECT_TRUE(*cam->GetDefinitionGuid() == definition);
    cam->AddPostProcess("Sepia");
    cam->AddPostProcess("Sepia");
    cam->RemovePostProcess("Sepia");
    cam->Pan("Tower");

    // The view's item goes into the window's context menu of the menu system, through the library.
    standin_menurender_create();
    HMENU menu = simCreateMenu(view);
    ASSERT_TRUE(menu);
    cam->AddContextMenuItems(menu);
    WORD ids[4] = {};
    ASSERT_EQ(1, standin_menurender_children(static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu)), ids, 4));
    STANDIN_MENU_ITEM item{};
    ASSERT_TRUE(standin_menurender_item(ids[0], &item));
    EXPECT_STREQ("Reset view", item.text);

    EXPECT_FALSE(cam->ViewStateTest1() || cam->ViewStateTest2() || cam->ViewStateTest3());
    standin_viewwindow_camera_tests_set(view, TRUE, FALSE, TRUE, TRUE);
    EXPECT_TRUE(cam->ViewStateTest1());
    EXPECT_FALSE(cam->ViewStateTest2());
    EXPECT_TRUE(cam->ViewStateTest3());
    EXPECT_TRUE(cam->AcceptsSeeThroughHits());
    IViewState* answers = static_cast<IViewState*>(static_cast<void**>(view->view_state)[1]);
    EXPECT_FALSE(answers->IsHiddenFromOrder());
    EXPECT_TRUE(answers->IsSnapTarget());
    standin_viewwindow_view_state_set(view, TRUE, FALSE);
    EXPECT_TRUE(answers->IsHiddenFromOrder());
    EXPECT_FALSE(answers->IsSnapTarget());
    EXPECT_FALSE(cam->TakesWheel(0x00780000));
    standin_viewwindow_camera_wheel_set(view, TRUE);
    EXPECT_TRUE(cam->TakesWheel(0xFF880000));

    EXPECT_EQ((std::vector<std::string>{
                  "camera(Main).SetOffset(1.5, -2, 3)", "camera(Main).SetAngles(10, 20, -30)",
                  "camera(Main).SmoothMove(4, 5, 6, 7, 8, 9, 2.5)", "camera(Main).SetFov(100, 0.5)",
                  "camera(Main).ZoomIn()", "camera(Main).ZoomOut()", "camera(Main).ZoomOut()",
                  "camera(Main).SetHorizontalFov(70)", "camera(Main).SetVerticalFov(40)",
                  "camera(Main).SetDefinition({12345678-1234-5678-0102-030405060708})",
                  "camera(Main).AddPostProcess(Sepia)", "camera(Main).AddPostProcess(Sepia)",
                  "camera(Main).RemovePostProcess(Sepia)", "camera(Main).Pan(Tower)",
                  "camera(Main).AddContextMenuItems() = 1", "camera(Main).TakesWheel(0x00780000) = 0",
                  "camera(Main).TakesWheel(0xFF880000) = 1"}),
              log_texts());
}

CCreateCameraTemplate camera_template(const GUID& guid, char* title, char* view) {
    CCreateCameraTemplate t = {};
    t.guid = guid;
    t.texts[1] = view;
    t.texts[7] = title;
    return t;
}

// A camera holds each effect once, at most 32 of them, and all cameras 256; they go with their camera.
TEST_F(ViewWindow, PostProcessesAreBoundedAndGoWithTheirCamera) {
    std::vector<AWIND*> views;
    for (int v = 0; v < 9; ++v) views.push_back(standin_viewwindow_view_create(("Post " + std::to_string(v)).c_str()));
    IViewCamera* first = camera(views[0]);
    for (int n = 0; n < 40; ++n) first->AddPostProcess(("Effect " + std::to_string(n % 34)).c_str());
    EXPECT_EQ(32, standin_viewwindow_post_processes(views[0]));
    std::vector<std::string> refused;
    for (const std::string& call : log_texts())
        if (call.find(" = refused") != std::string::npos) refused.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"camera(Post 0).AddPostProcess(Effect 32) = refused",
                                        "camera(Post 0).AddPostProcess(Effect 33) = refused"}),
              refused);
    first->RemovePostProcess("Effect 0");
    first->AddPostProcess("Effect 33");
    EXPECT_EQ(32, standin_viewwindow_post_processes(views[0])) << "a removed effect makes room";
    for (size_t v = 1; v < views.size(); ++v)
        for (int n = 0; n < 32; ++n) camera(views[v])->AddPostProcess(("Effect " + std::to_string(n)).c_str());
    EXPECT_EQ(256, standin_viewwindow_post_processes(nullptr));
    EXPECT_EQ(0, standin_viewwindow_post_processes(views[8])) << "the ninth camera finds all cameras full";
    standin_viewwindow_window_remove(views[0]);
    camera(views[8])->AddPostProcess("Effect 0");
    EXPECT_EQ(1, standin_viewwindow_post_processes(views[8])) << "a camera's effects went with it";
    EXPECT_EQ(225, standin_viewwindow_post_processes(nullptr));
}

TEST_F(ViewWindow, CameraDefinitionsAndInstances) {
    const GUID one = {0xA1, 0, 0, {1}}, two = {0xA2, 0, 0, {2}}, three = {0xA3, 0, 0, {3}};
    char chase[] = "Chase", other[] = "chase", center[] = "Center";
    CCreateCameraTemplate first = camera_template(one, chase, center);
    EXPECT_EQ(CREATE_CAMERA_CREATED, window_create_camera_definition(&first, FALSE));
    EXPECT_EQ(CREATE_CAMERA_GUID_EXISTS, window_create_camera_definition(&first, FALSE));
    CCreateCameraTemplate same_name = camera_template(two, other, nullptr);
    EXPECT_EQ(CREATE_CAMERA_NAME_EXISTS, window_create_camera_definition(&same_name, FALSE));
    CCreateCameraTemplate no_guid = camera_template(GUID_NULL, nullptr, nullptr);
    EXPECT_EQ(CREATE_CAMERA_BAD_TEMPLATE, window_create_camera_definition(&no_guid, FALSE));
    EXPECT_EQ(CREATE_CAMERA_BAD_TEMPLATE, window_create_camera_definition(nullptr, FALSE));
    CCreateCameraTemplate by_view = camera_template(three, nullptr, center);  // named by its view name
    EXPECT_EQ(CREATE_CAMERA_CREATED, window_create_camera_definition(&by_view, FALSE));

    CGuid chase_id = GetCameraGuidByName("CHASE");
    EXPECT_TRUE(IsEqualGUID(one, chase_id.id));
    EXPECT_TRUE(IsEqualGUID(three, GetCameraGuidByName("center").id));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, GetCameraGuidByName("Nothing").id));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, GetCameraGuidByName(nullptr).id));

    DWORD i1 = window_add_camera_instance_by_id(chase_id, "on user", 0);
    DWORD i2 = window_add_camera_instance_by_id(chase_id, "on AI", 7);
    EXPECT_NE(0u, i1);
    EXPECT_NE(i1, i2);
    EXPECT_EQ(0u, window_add_camera_instance_by_id(CGuid{two}, "x", 0));
    EXPECT_EQ(2u, standin_viewwindow_instance_count(chase_id));
    EXPECT_TRUE(window_delete_camera_instance(chase_id, i1));
    EXPECT_FALSE(window_delete_camera_instance(chase_id, i1));
    EXPECT_EQ(1u, standin_viewwindow_instance_count(chase_id));

    DWORD mode = 99;
    EXPECT_TRUE(GetCameraSensorModeByCameraID(chase_id, &mode));
    EXPECT_EQ(0u, mode);
    SetCameraSensorModeByCameraID(chase_id, 2);
    EXPECT_TRUE(GetCameraSensorModeByCameraID(chase_id, &mode));
    EXPECT_EQ(2u, mode);
    EXPECT_FALSE(GetCameraSensorModeByCameraID(CGuid{two}, &mode));
    CameraSimulateUserAction(chase_id, 14);

    EXPECT_TRUE(window_delete_camera_definition(chase_id));
    EXPECT_FALSE(window_delete_camera_definition(chase_id));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, GetCameraGuidByName("Chase").id));
    auto log = log_texts();
    ASSERT_EQ(15u, log.size());
    EXPECT_EQ("window_create_camera_definition({000000A1-0000-0000-0100-000000000000}, Chase, 0) = 0", log[0]);
    EXPECT_EQ("window_create_camera_definition({000000A2-0000-0000-0200-000000000000}, chase, 0) = 5", log[2]);
    EXPECT_EQ("CameraSimulateUserAction({000000A1-0000-0000-0100-000000000000}, 14)", log[12]);
}

TEST_F(ViewWindow, ObserversAreCameraDefinitionsWithSettings) {
    DWORD id = new_observer_view("Spotter");
    ASSERT_NE(0u, id);
    EXPECT_EQ(0u, new_observer_view("spotter"));
    EXPECT_EQ(0u, new_observer_view(""));
    CGuid guid = GetCameraGuidByName("Spotter");
    EXPECT_EQ(id, GetObserverIdByCamera(guid));
    EXPECT_TRUE(GetCameraGuidByObserver(id) == guid);
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, GetCameraGuidByObserver(id + 1).id));
    EXPECT_EQ(nullptr, get_observer(id + 1));
    EXPECT_FALSE(window_delete_camera_definition(guid));  // an observer's view stays

    IObserver* observer = get_observer(id);
    ASSERT_NE(nullptr, observer);
    const double position[3] = {45.0, 10.0, 100.0}, rotation[3] = {5.0, 0.0, 90.0};
    observer->SetPosition(position);
    observer->Move(0.0f, 20.0f, 1000.0f);
    double now[3];
    observer->GetPosition(now);
    EXPECT_NEAR(45.0 + 1000.0 / 111130.55555555556, now[0], 1e-9);
    EXPECT_NEAR(10.0, now[1], 1e-12);
    EXPECT_NEAR(120.0, now[2], 1e-9);
    observer->SetRotation(rotation);
    observer->Rotate(2, static_cast<float>(3.14159265358979323846 / 2));
    float turned[3];
    observer->GetRotation(turned);
    EXPECT_NEAR(180.0f, turned[2], 1e-4);
    EXPECT_EQ(5.0f, turned[0]);
    observer->SetFocusFixed(TRUE);
    EXPECT_EQ(1u, observer->GetFocusMode());
    observer->SetFocalLength(2.5f, 1);
    EXPECT_EQ(2.5f, observer->GetFocalLength());
    observer->SetFov(80.0f, 50.0f);
    observer->SetVerticalFov(30.0f, 1);
    EXPECT_EQ(80.0f, observer->GetHorizontalFov());
    EXPECT_EQ(30.0f, observer->GetVerticalFov());
    observer->SetRegime(2);
    EXPECT_EQ(2u, observer->GetRegime());
    const double offset[3] = {1, 2, 3};
    observer->AttachToObject(7, offset);
    observer->LookAtEx(position, 1);

    float linear = 0, angular = 0;
    ASSERT_TRUE(GetCameraObserverParams(guid, &linear, &angular));
    EXPECT_EQ(1.0f, linear);
    SetCameraObserverParams(guid, 3.0f, 0.5f);
    ASSERT_TRUE(GetCameraObserverParams(guid, &linear, &angular));
    EXPECT_EQ(3.0f, linear);
    EXPECT_EQ(0.5f, angular);
    EXPECT_FALSE(GetCameraObserverParams(CGuid{}, &linear, &angular));

    auto log = log_texts();
    EXPECT_EQ("new_observer_view(Spotter) = 1", log.at(0));
    EXPECT_EQ("observer(Spotter).AttachToObject(7, 1, 2, 3)", log.at(log.size() - 3));
    EXPECT_EQ("observer(Spotter).LookAtEx(45, 10, 100, 1)", log.at(log.size() - 2));
}

TEST_F(ViewWindow, TextsStayUntilTheirKindIsCleared) {
    if (GetProcAddress(GetModuleHandleA(nullptr), "VelaLink_ShowMessageIntercept@16"))
        GTEST_SKIP() << "the library's intercept is present; its tests cover show_message";
    EXPECT_TRUE(show_message("Scrolling", 16, 180, 0));
    EXPECT_TRUE(show_message("Printed", 24, 36, 1));
    EXPECT_FALSE(show_message(nullptr, 16, 1, 0));
    ASSERT_EQ(2, standin_viewwindow_message_count(nullptr));
    char text[32];
    DWORD code = 0, duration = 0;
    EXPECT_EQ(7, standin_viewwindow_message_get(nullptr, 1, text, sizeof text, &code, &duration));
    EXPECT_STREQ("Printed", text);
    EXPECT_EQ(24u, code);
    EXPECT_EQ(36u, duration);
    clear_messages(16);
    ASSERT_EQ(1, standin_viewwindow_message_count(nullptr));
    EXPECT_EQ(7, standin_viewwindow_message_get(nullptr, 0, text, sizeof text, &code, nullptr));

    MSG_WIN_DEFAULTS defaults = {{500, 400, 7192, 650, 0, 0, 0, 0, 3, 0, 0x30182157, 0, 1, 1, 1, 1, 0, 0},
                                 "VelaLink Message Window"};
    EXPECT_EQ(nullptr, create_message_window("x", nullptr));
    CMessageWindow* window = create_message_window(defaults.title, &defaults);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->Show("Hello", 9, 90, 1));
    EXPECT_EQ(1, standin_viewwindow_message_count(window));
    window->Clear(9);
    EXPECT_EQ(0, standin_viewwindow_message_count(window));
    destroy_message_window(window);
    EXPECT_EQ(-1, standin_viewwindow_message_count(window));
    destroy_message_window(window);
    auto log = log_texts();
    EXPECT_EQ("show_message(Scrolling, 16, 180, 0) shown", log.at(0));
    EXPECT_EQ("show_message(null, 16, 1, 0) refused", log.at(2));
    EXPECT_EQ("message_window(VelaLink Message Window).Show(Hello, 9, 90, 1) shown", log.at(6));
    EXPECT_EQ("destroy_message_window(unknown)", log.back());
}

TEST_F(ViewWindow, FullScreenStateAndFrames) {
    EXPECT_FALSE(GetFullScreen());
    SetFullScreen(TRUE);
    view_window_activate_full_screen_mode();
    EXPECT_TRUE(GetFullScreen());
    EXPECT_TRUE(standin_viewwindow_full_screen_mode());
    view_window_deactivate_full_screen_mode();
    EXPECT_FALSE(standin_viewwindow_full_screen_mode());

    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    view_window_modify_window_style(frame, FALSE);
    EXPECT_EQ(static_cast<LONG>(WS_CAPTION), GetWindowLongA(frame, GWL_STYLE) & WS_CAPTION);
    view_window_modify_window_style(frame, TRUE);
    EXPECT_EQ(0, GetWindowLongA(frame, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_FALSE(view_window_is_full_screen_background(frame));
    standin_viewwindow_background_set(TRUE, frame);
    EXPECT_TRUE(GetFullScreenBackground());
    EXPECT_TRUE(view_window_is_full_screen_background(frame));
    DestroyWindow(frame);

    windows_blacken(1);
    EXPECT_TRUE(standin_viewwindow_blackened());
    windows_blacken(0);
    EXPECT_FALSE(standin_viewwindow_blackened());
    window_set_override_objid(42);
    EXPECT_EQ(42u, standin_viewwindow_override_objid());
    auto* rect = reinterpret_cast<MOUSERECT*>(0x1234);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(rect));
    WindowVDK_RegisterMouseRect(rect, TRUE);
    WindowVDK_MouseRectClick(rect, 0x800);
    auto log = log_texts();
    EXPECT_EQ((std::vector<std::string>{"view_window_modify_window_style(0) unchanged",
                                        "view_window_modify_window_style(1) changed", "windows_blacken(1)",
                                        "windows_blacken(0)", "window_set_override_objid(42)",
                                        "WindowVDK_RegisterMouseRect(" + std::string(pointer) + ", 1)",
                                        "WindowVDK_MouseRectClick(" + std::string(pointer) + ", 0x800)"}),
              std::vector<std::string>(log.begin() + 3, log.end()));
}

TEST_F(ViewWindow, DeinitLeavesViewsItDidNotOpen) {
    AWIND* view = standin_viewwindow_view_create("Main");
    viewwindow_module_init();
    viewwindow_module_deinit();
    EXPECT_EQ((std::vector<AWIND*>{view}), listed(3));
    EXPECT_EQ((std::vector<std::string>{"viewwindow_module_init()", "viewwindow_module_deinit() closed 0"}),
              log_texts());
}

}  // namespace
