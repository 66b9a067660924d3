// End to end: a client's own view window driven by its name over a TCP
// connection: its fields of view, offset and angles, place and size set and
// read back, zoom, pan, post-process and docking taken; once it is closed the
// requests that act on the first view of a name are refused and those that act
// on every view of it do nothing, as for a name no view has.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kSetCameraFov = 0xF0000071;
constexpr uint32_t kCameraSetRelative6DofByName = 0xF0000072, kCameraSmoothRelative6DofByName = 0xF0000087;
constexpr uint32_t kCameraZoomIn = 0xF0000077, kCameraZoomOut = 0xF0000078;
constexpr uint32_t kOpenView = 0xF000007B, kCloseView = 0xF000007C, kUndockView = 0xF000007D, kDockView = 0xF000007E;
constexpr uint32_t kSetCameraWindowPosition = 0xF000007F, kSetCameraWindowSize = 0xF0000080;
constexpr uint32_t kAddPostProcess = 0xF0000082, kRemovePostProcess = 0xF0000084, kCameraPanToView = 0xF0000088;
constexpr uint32_t kRequestCameraFov = 0xF0000095, kRequestCameraRelative6DofByName = 0xF0000097;
constexpr uint32_t kRequestCameraWindowPosition = 0xF0000099;
constexpr uint32_t kRequestCameraWindowSize = 0xF000009A;
constexpr uint32_t kReplyCamera6Dof = 42, kReplyCameraFov = 43, kReplyCameraSensorMode = 44;
constexpr uint32_t kSetCameraSensorMode = 0xF0000067, kSetCameraHorizontalFov = 0xF000006F;
constexpr uint32_t kSetCameraVerticalFov = 0xF0000070, kRequestCameraSensorMode = 0xF0000098;
constexpr uint32_t kCreateCameraDefinition = 0xF000006C;
constexpr uint32_t kReplyWindowPosition = 45, kReplyWindowSize = 46;
constexpr uint32_t kError = 1;

Bytes named(Session& s, uint32_t id, const std::string& name) { return RequestBuilder(id, s.next()).text(name, 128).finish(); }
Bytes named_request(Session& s, uint32_t id, const std::string& name, uint32_t request_id) {
    return RequestBuilder(id, s.next()).text(name, 128).u32(request_id).finish();
}
Bytes two_names(Session& s, uint32_t id, const std::string& first, const std::string& second) {
    return RequestBuilder(id, s.next()).text(first, 128).text(second, 128).finish();
}
Bytes six_dof(Session& s, uint32_t id, const std::string& name, bool smooth) {
    RequestBuilder b(id, s.next());
    b.text(name, 128).f32(1.5f).f32(-2.0f).f32(3.0f).f32(10.0f).f32(-5.0f).f32(90.0f);
    if (smooth) b.f32(0.5f);
    return b.finish();
}
Bytes two_numbers(Session& s, uint32_t id, const std::string& name, uint32_t a, uint32_t b) {
    return RequestBuilder(id, s.next()).text(name, 128).u32(a).u32(b).finish();
}

// The one reply of this id to the request, or a failure.
std::optional<Message> reply_to(Session& s, const Bytes& request, uint32_t reply_id) {
    const std::vector<Message> seen = answers_to(s, request);
    if (seen.size() != 1 || seen[0].id() != reply_id) {
        ADD_FAILURE() << "expected one reply " << reply_id << ", got " << seen.size()
                      << (seen.empty() ? "" : ": " + describe(seen[0]));
        return std::nullopt;
    }
    return seen[0];
}

TEST(Cameras, AClientsViewIsDrivenByItsNameAndNotFoundOnceClosed) {
    if (!shared_host()) FAIL() << "the host did not start";
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    // A view window's name is its title; the first name is that of the camera definition it shows (none here).
    const std::string view = "E2E camera view", other = "E2E other view";
    expect_answer(s, "OpenView", two_names(s, kOpenView, "", view), {0, 0});
    expect_answer(s, "a second view", two_names(s, kOpenView, "", other), {0, 0});

    expect_answer(s, "SetCameraFov",
                  RequestBuilder(kSetCameraFov, s.next()).text(view, 128).f32(70.0f).f32(50.0f).finish(), {0, 0});
    if (auto fov = reply_to(s, named_request(s, kRequestCameraFov, view, 5), kReplyCameraFov)) {
        EXPECT_EQ(fov->u32(12), 5u);
        EXPECT_FLOAT_EQ(fov->f32(16), 70.0f);
        EXPECT_FLOAT_EQ(fov->f32(20), 50.0f);
    }
    // Each field of view by itself, and the sensor mode as set.
    expect_answer(s, "SetCameraHorizontalFov", RequestBuilder(kSetCameraHorizontalFov, s.next()).text(view, 128).f32(80.0f).finish(),
                  {0, 0});
    expect_answer(s, "SetCameraVerticalFov", RequestBuilder(kSetCameraVerticalFov, s.next()).text(view, 128).f32(40.0f).finish(),
                  {0, 0});
    if (auto fov = reply_to(s, named_request(s, kRequestCameraFov, view, 6), kReplyCameraFov)) {
        EXPECT_FLOAT_EQ(fov->f32(16), 80.0f);
        EXPECT_FLOAT_EQ(fov->f32(20), 40.0f);
    }
    // A sensor mode belongs to a camera definition: none for a view of none, kept for one the client made.
    expect_answer(s, "the sensor mode of a view without a camera", named_request(s, kRequestCameraSensorMode, view, 7),
                  {kError, kNoIndex});
    const std::string camera = "E2E sensor camera";
    RequestBuilder definition(kCreateCameraDefinition, s.next());
    definition.u32(0xE2E5E001).u32(0x1111).u32(0x2222).u32(0x3333).u32(5).text(camera, 128);
    for (int i = 0; i < 6; ++i) definition.f64(0);
    expect_answer(s, "CreateCameraDefinition", definition.finish(), {0, 0});
    expect_answer(s, "SetCameraSensorMode", RequestBuilder(kSetCameraSensorMode, s.next()).text(camera, 128).u32(2).finish(),
                  {0, 0});
    if (auto mode = reply_to(s, named_request(s, kRequestCameraSensorMode, camera, 7), kReplyCameraSensorMode)) {
        EXPECT_EQ(mode->size(), 20u);
        EXPECT_EQ(mode->u32(12), 7u);
        EXPECT_EQ(mode->u32(16), 2u);
    }
    expect_answer(s, "CameraSetRelative6DofByName", six_dof(s, kCameraSetRelative6DofByName, view, false), {0, 0});
    if (auto dof = reply_to(s, named_request(s, kRequestCameraRelative6DofByName, view, 6), kReplyCamera6Dof)) {
        EXPECT_EQ(dof->u32(12), 6u);
        EXPECT_FLOAT_EQ(dof->f32(16), 1.5f);
        EXPECT_FLOAT_EQ(dof->f32(20), -2.0f);
        EXPECT_FLOAT_EQ(dof->f32(24), 3.0f);
        EXPECT_FLOAT_EQ(dof->f32(36), 90.0f);
    }
    expect_answer(s, "SetCameraWindowPosition", two_numbers(s, kSetCameraWindowPosition, view, 40, 30), {0, 0});
    if (auto place = reply_to(s, named_request(s, kRequestCameraWindowPosition, view, 8), kReplyWindowPosition)) {
        EXPECT_EQ(place->u32(16), 40u);
        EXPECT_EQ(place->u32(20), 30u);
    }
    expect_answer(s, "SetCameraWindowSize", two_numbers(s, kSetCameraWindowSize, view, 320, 200), {0, 0});
    if (auto size = reply_to(s, named_request(s, kRequestCameraWindowSize, view, 9), kReplyWindowSize)) {
        EXPECT_EQ(size->u32(16), 320u);
        EXPECT_EQ(size->u32(20), 200u);
    }

    expect_answer(s, "CameraZoomIn", named(s, kCameraZoomIn, view), {0, 0});
    expect_answer(s, "CameraZoomOut", named(s, kCameraZoomOut, view), {0, 0});
    expect_answer(s, "CameraSmoothRelative6DofByName", six_dof(s, kCameraSmoothRelative6DofByName, view, true), {0, 0});
    expect_answer(s, "CameraPanToView",
                  RequestBuilder(kCameraPanToView, s.next()).text(view, 128).text(other, 128).f32(0.5f).finish(),
                  {0, 0});
    expect_answer(s, "AddPostProcess", two_names(s, kAddPostProcess, view, "e2e effect"), {0, 0});
    expect_answer(s, "RemovePostProcess", two_names(s, kRemovePostProcess, view, "e2e effect"), {0, 0});
    expect_answer(s, "UndockView", named(s, kUndockView, view), {0, 0});
    expect_answer(s, "DockView", named(s, kDockView, view), {0, 0});

    // Closed, the view is a name like any other that no view has.
    expect_answer(s, "CloseView", named(s, kCloseView, view), {0, 0});
    expect_answer(s, "offset of a closed view", six_dof(s, kCameraSetRelative6DofByName, view, false),
                  {kError, kNoIndex});
    expect_answer(s, "fields of view of a closed view", named_request(s, kRequestCameraFov, view, 10),
                  {kError, kNoIndex});
    expect_answer(s, "place of a closed view", named_request(s, kRequestCameraWindowPosition, view, 11),
                  {kError, kNoIndex});
    expect_answer(s, "size of a closed view", named_request(s, kRequestCameraWindowSize, view, 12), {kError, kNoIndex});
    for (uint32_t every : {kCloseView, kCameraZoomIn, kDockView, kUndockView})
        expect_answer(s, "a request on every view of a name no view has", named(s, every, view), {0, 0});
    expect_answer(s, "the other view closes", named(s, kCloseView, other), {0, 0});
}

}  // namespace
}  // namespace e2e
