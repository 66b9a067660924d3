// Cameras and views: offsets and angles, pans, zooms, fields of view, sensor
// modes, post-process effects, camera commands and the view windows themselves.
#include <cmath>
#include <cstring>

#include "appframe/memory.h"
#include "appframe/windows.h"
#include "velalink/services/cameras/cameras_service.hxx"
#include "velalink/services/cameras/client_post_processes.hxx"
#include "velalink/services/cameras/client_views.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

using unpack::StringArg;

IViewCamera* camera_of(AWIND* window) { return window ? static_cast<IViewCamera*>(window->view) : nullptr; }

void fail() { report_exception(EXCEPTION_ERROR, kNoParameter); }

// The camera of the default 3D view window; without one, exception 1.
IViewCamera* main_camera() {
    IViewCamera* camera = camera_of(get_default_3d_window());
    if (!camera) fail();
    return camera;
}

enum class Match { Every, First };

// Calls act(window, camera) on the window of that name, or else on every (or the
// first) 3D view window whose camera shows the camera definition of that name.
// Window requests take a named window without a camera (camera null); the list
// step only considers windows with a camera. Returns the number of windows acted on.
template <typename Act>
int for_named(const char* name, Match match, bool window_request, Act act) {
    if (AWIND* named = window_get_by_name(name, WINDOW_TYPE_VIEW3D)) {
        IViewCamera* camera = camera_of(named);
        if (!camera && !window_request) return 0;
        act(named, camera);
        return 1;
    }
    const CGuid definition = GetCameraGuidByName(name);
    if (definition == CGuid{}) return 0;  // the GUID of no definition matches no window
    AWIND** list = nullptr;
    DWORD count = 0;
    int acted = 0;
    if (window_list_get(&list, &count, WINDOW_TYPE_VIEW3D) == 0 && list) {
        for (DWORD i = 0; i < count; ++i) {
            IViewCamera* camera = camera_of(list[i]);
            if (!camera) continue;
            const CGuid* shown = camera->GetDefinitionGuid();
            if (!shown || std::memcmp(shown, &definition, sizeof definition) != 0) continue;
            act(list[i], camera);
            ++acted;
            if (match == Match::First) break;
        }
    }
    window_list_free(&list);
    return acted;
}

template <typename Act>
void every_camera(StringArg name, Act act) {
    for_named(name.text, Match::Every, false, [&](AWIND*, IViewCamera* camera) { act(camera); });
}
template <typename Act>
void every_window(StringArg name, Act act) {
    for_named(name.text, Match::Every, true, [&](AWIND* window, IViewCamera*) { act(window); });
}

// A zero-filled reply of size bytes with its id; null when memory runs out.
template <typename Reply>
Reply* new_reply(uint32_t id) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(Reply), &block, 1) != APPFRAME_OK || !block) return nullptr;
    auto* reply = static_cast<Reply*>(block);
    reply->header.id = id;
    return reply;
}
template <typename Reply>
void send(ClientSession* session, Reply* reply) {
    if (reply) send_reply(session->connection_index(), reply, sizeof(Reply));
}

struct Camera6DofReply {
    ReplyHeader header;
    uint32_t request_id;
    float x, y, z, pitch, bank, heading;
};
static_assert(sizeof(Camera6DofReply) == 40);
struct CameraPairReply {  // the field of view, the window position and size
    ReplyHeader header;
    uint32_t request_id;
    uint32_t first, second;
};
static_assert(sizeof(CameraPairReply) == 24);
struct CameraSensorModeReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t mode;
};
static_assert(sizeof(CameraSensorModeReply) == 20);

template <typename T>
uint32_t bits(T value) {
    static_assert(sizeof(T) == 4);
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// The largest finite float asks to keep the current value; anything else is
// limited to -bound..bound, a NaN counting as the upper end.
float limited(float current, float wanted, float bound) {
    if (std::fabs(3.4028235e38f - wanted) < 0.0001f) return current;
    if (wanted < -bound) return -bound;
    if (!(wanted < bound)) return bound;
    return wanted;
}

void set_relative(IViewCamera* camera, float x, float y, float z, float pitch, float bank, float heading) {
    const float* offset = camera->GetOffset();
    float current_offset[3] = {0.0f, 0.0f, 0.0f};
    if (offset) std::memcpy(current_offset, offset, sizeof current_offset);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    camera->GetAngles(&angles[0], &angles[1], &angles[2]);
    const float new_offset[3] = {limited(current_offset[0], x, 1024.0f), limited(current_offset[1], y, 1024.0f),
                                 limited(current_offset[2], z, 1024.0f)};
    const float new_angles[3] = {limited(angles[0], pitch, 180.0f), limited(angles[1], bank, 180.0f),
                                 limited(angles[2], heading, 180.0f)};
    camera->SetOffset(new_offset);
    camera->SetAngles(new_angles);
}

void send_6dof(ClientSession* session, uint32_t request_id, IViewCamera* camera) {
    auto* reply = new_reply<Camera6DofReply>(REPLY_CAMERA_6DOF);
    if (!reply) return;
    reply->request_id = request_id;
    if (const float* offset = camera->GetOffset()) reply->x = offset[0], reply->y = offset[1], reply->z = offset[2];
    camera->GetAngles(&reply->pitch, &reply->bank, &reply->heading);
    send(session, reply);
}

void send_fov(ClientSession* session, uint32_t request_id, float horizontal, float vertical) {
    auto* reply = new_reply<CameraPairReply>(REPLY_CAMERA_FOV);
    if (!reply) return;
    reply->request_id = request_id;
    reply->first = bits(horizontal);
    reply->second = bits(vertical);
    send(session, reply);
}

void send_sensor_mode(ClientSession* session, uint32_t request_id, const CGuid& definition) {
    DWORD mode = 0;
    if (!GetCameraSensorModeByCameraID(definition, &mode)) return fail();
    auto* reply = new_reply<CameraSensorModeReply>(REPLY_CAMERA_SENSOR_MODE);
    if (!reply) return;
    reply->request_id = request_id;
    reply->mode = mode;
    send(session, reply);
}

// The first matching window's pair (position or size) as getter gives it; 0 or no match: exception 1.
void send_window_pair(ClientSession* session, StringArg name, uint32_t request_id, uint32_t reply_id,
                      int(APPFRAME_CALL* getter)(AWIND*, int*, int*)) {
    int first = 0, second = 0, read = 0;
    for_named(name.text, Match::First, true, [&](AWIND* window, IViewCamera*) {
        read = getter(window, &first, &second);
    });
    if (!read) return fail();
    auto* reply = new_reply<CameraPairReply>(reply_id);
    if (!reply) return;
    reply->request_id = request_id;
    reply->first = bits(first);
    reply->second = bits(second);
    send(session, reply);
}

// Offsets and angles.

void camera_set_relative_6dof(ClientSession*, float x, float y, float z, float pitch, float bank, float heading) {
    if (IViewCamera* camera = main_camera()) set_relative(camera, x, y, z, pitch, bank, heading);
}

void camera_set_relative_6dof_by_name(ClientSession*, StringArg name, float x, float y, float z, float pitch,
                                      float bank, float heading) {
    const int acted = for_named(name.text, Match::First, false, [&](AWIND*, IViewCamera* camera) {
        set_relative(camera, x, y, z, pitch, bank, heading);
    });
    if (!acted) fail();
}

void camera_smooth_relative_6dof(ClientSession*, float x, float y, float z, float pitch, float bank, float heading,
                                 float seconds) {
    if (IViewCamera* camera = main_camera()) camera->SmoothMove(x, y, z, pitch, bank, heading, seconds);
}

void camera_smooth_relative_6dof_by_name(ClientSession*, StringArg name, float x, float y, float z, float pitch,
                                         float bank, float heading, float seconds) {
    every_camera(name, [&](IViewCamera* camera) { camera->SmoothMove(x, y, z, pitch, bank, heading, seconds); });
}

// The smoothing time is traced by the unpacker; the pan takes none.
void camera_pan_to_view(ClientSession*, StringArg camera_name, StringArg target, float) {
    every_camera(camera_name, [&](IViewCamera* camera) { camera->Pan(target.text); });
}

void main_camera_pan_to_view(ClientSession*, StringArg target, float) {
    if (IViewCamera* camera = main_camera()) camera->Pan(target.text);
}

// Zoom and fields of view.

void camera_zoom_in(ClientSession*, StringArg name) { every_camera(name, [](IViewCamera* c) { c->ZoomIn(); }); }
void camera_zoom_out(ClientSession*, StringArg name) { every_camera(name, [](IViewCamera* c) { c->ZoomOut(); }); }
void main_camera_zoom_in(ClientSession*) {
    if (IViewCamera* camera = main_camera()) camera->ZoomIn();
}
void main_camera_zoom_out(ClientSession*) {
    if (IViewCamera* camera = main_camera()) camera->ZoomOut();
}

void set_camera_fov(ClientSession*, StringArg name, float horizontal, float vertical) {
    every_camera(name, [&](IViewCamera* camera) { camera->SetFov(horizontal, vertical); });
}
void set_camera_horizontal_fov(ClientSession*, StringArg name, float horizontal) {
    every_camera(name, [&](IViewCamera* camera) { camera->SetHorizontalFov(horizontal); });
}
void set_camera_vertical_fov(ClientSession*, StringArg name, float vertical) {
    every_camera(name, [&](IViewCamera* camera) { camera->SetVerticalFov(vertical); });
}
void set_main_camera_fov(ClientSession*, float horizontal, float vertical) {
    if (IViewCamera* camera = main_camera()) camera->SetFov(horizontal, vertical);
}
void set_main_camera_horizontal_fov(ClientSession*, float horizontal) {
    if (IViewCamera* camera = main_camera()) camera->SetHorizontalFov(horizontal);
}
void set_main_camera_vertical_fov(ClientSession*, float vertical) {
    if (IViewCamera* camera = main_camera()) camera->SetVerticalFov(vertical);
}

// Post-process effects.

// What a session adds is bounded and held in its name, so that it goes with the session.
void add_post_process(ClientSession* session, StringArg camera_name, StringArg effect) {
    const PostProcessKey key{camera_name.text, effect.text};
    if (!post_process_room(session->client_number(), key)) return;
    const int acted = for_named(camera_name.text, Match::Every, false,
                                [&](AWIND*, IViewCamera* camera) { camera->AddPostProcess(effect.text); });
    if (acted > 0) post_process_hold(session->client_number(), key);
}
void remove_post_process(ClientSession* session, StringArg camera_name, StringArg effect) {
    every_camera(camera_name, [&](IViewCamera* camera) { camera->RemovePostProcess(effect.text); });
    post_process_forget(session->client_number(), {camera_name.text, effect.text});
}
void add_post_process_main_camera(ClientSession* session, StringArg effect) {
    const PostProcessKey key{std::string(), effect.text};
    if (!post_process_room(session->client_number(), key)) return;
    if (IViewCamera* camera = main_camera()) {
        camera->AddPostProcess(effect.text);
        post_process_hold(session->client_number(), key);
    }
}
void remove_post_process_main_camera(ClientSession* session, StringArg effect) {
    if (IViewCamera* camera = main_camera()) camera->RemovePostProcess(effect.text);
    post_process_forget(session->client_number(), {std::string(), effect.text});
}

// Sensor modes, camera commands and the settings not supported.

void set_camera_sensor_mode(ClientSession*, StringArg name, uint32_t mode) {
    SetCameraSensorModeByCameraID(GetCameraGuidByName(name.text), mode);
}
void set_main_camera_sensor_mode(ClientSession*, uint32_t mode) {
    IViewCamera* camera = main_camera();
    const CGuid* definition = camera ? camera->GetDefinitionGuid() : nullptr;
    if (definition) SetCameraSensorModeByCameraID(*definition, mode);
}
void set_camera_colorization_mode(ClientSession*, StringArg, uint32_t) { fail(); }
void set_camera_render_settings(ClientSession*, GUID, uint32_t) { fail(); }

void send_camera_command(ClientSession*, GUID camera, uint32_t command) {
    if (command >= 1 && command <= 15) CameraSimulateUserAction(CGuid{camera}, command - 1);
}

// View windows.

void change_view(ClientSession*, StringArg name) {
    if (IViewCamera* camera = main_camera()) {
        const CGuid definition = GetCameraGuidByName(name.text);
        camera->SetDefinition(&definition);
    }
}

// The session owns the views it opens, at most kMaxViewsPerSession at once and kMaxOpenViewWindows in all.
void open_view(ClientSession* session, StringArg name, StringArg title) {
    if (!client_views_room(session->client_number())) return;
    AWIND* window = view_window_open();
    client_views_add(session->client_number(), window);
    IViewCamera* camera = camera_of(window);
    if (!camera) return;
    const CGuid definition = GetCameraGuidByName(name.text);
    camera->SetDefinition(&definition);
    if (title.length > 0) set_window_title_text(window, title.text);
}

void close_view(ClientSession*, StringArg name) {
    every_window(name, [](AWIND* w) {
        client_views_forget(w);
        view_window_close(w);
    });
}
void dock_view(ClientSession*, StringArg name) { every_window(name, [](AWIND* w) { app_window_dock(w); }); }
void undock_view(ClientSession*, StringArg name) { every_window(name, [](AWIND* w) { app_window_undock(w); }); }

void set_camera_window_position(ClientSession*, StringArg name, uint32_t x, uint32_t y) {
    every_window(name, [&](AWIND* w) { app_window_set_position(w, static_cast<int>(x), static_cast<int>(y)); });
}
// A window's back buffer follows its size: no window grows past the virtual screen.
int within_screen(uint32_t wanted, int virtual_metric, int screen_metric) {
    int most = GetSystemMetrics(virtual_metric);
    if (most <= 0) most = GetSystemMetrics(screen_metric);
    if (most <= 0) most = 1;
    return wanted > static_cast<uint32_t>(most) ? most : static_cast<int>(wanted);
}

void set_camera_window_size(ClientSession*, StringArg name, uint32_t width, uint32_t height) {
    const int w = within_screen(width, SM_CXVIRTUALSCREEN, SM_CXSCREEN);
    const int h = within_screen(height, SM_CYVIRTUALSCREEN, SM_CYSCREEN);
    every_window(name, [&](AWIND* window) { app_window_set_size(window, w, h); });
}

// Read back.

void request_camera_relative_6dof(ClientSession* session, uint32_t request_id) {
    if (IViewCamera* camera = main_camera()) send_6dof(session, request_id, camera);
}

void request_camera_relative_6dof_by_name(ClientSession* session, StringArg name, uint32_t request_id) {
    const int acted = for_named(name.text, Match::First, false,
                                [&](AWIND*, IViewCamera* camera) { send_6dof(session, request_id, camera); });
    if (!acted) fail();
}

void request_main_camera_fov(ClientSession* session, uint32_t request_id) {
    IViewCamera* camera = main_camera();
    if (!camera) return;
    float horizontal = 0.0f, vertical = 0.0f;
    camera->GetFov(&horizontal, &vertical);
    send_fov(session, request_id, horizontal, vertical);
}

// Every match is read in turn: the last one's values are sent.
void request_camera_fov(ClientSession* session, StringArg name, uint32_t request_id) {
    float horizontal = 0.0f, vertical = 0.0f;
    const int acted = for_named(name.text, Match::Every, false,
                                [&](AWIND*, IViewCamera* camera) { camera->GetFov(&horizontal, &vertical); });
    if (!acted) return fail();
    send_fov(session, request_id, horizontal, vertical);
}

void request_camera_sensor_mode(ClientSession* session, StringArg name, uint32_t request_id) {
    send_sensor_mode(session, request_id, GetCameraGuidByName(name.text));
}

void request_main_camera_sensor_mode(ClientSession* session, uint32_t request_id) {
    IViewCamera* camera = main_camera();
    if (!camera) return;
    const CGuid* definition = camera->GetDefinitionGuid();
    send_sensor_mode(session, request_id, definition ? *definition : CGuid{});
}

void request_camera_window_position(ClientSession* session, StringArg name, uint32_t request_id) {
    send_window_pair(session, name, request_id, REPLY_CAMERA_WINDOW_POSITION, app_window_get_position);
}

void request_camera_window_size(ClientSession* session, StringArg name, uint32_t request_id) {
    send_window_pair(session, name, request_id, REPLY_CAMERA_WINDOW_SIZE, app_window_get_size);
}

}  // namespace

void camera_post_processes_session_ended(int32_t client_number) {
    for (const PostProcessKey& key : post_processes_session_take(client_number)) {
        if (key.first.empty()) {
            if (IViewCamera* camera = camera_of(get_default_3d_window())) camera->RemovePostProcess(key.second.c_str());
        } else {
            for_named(key.first.c_str(), Match::Every, false,
                      [&](AWIND*, IViewCamera* camera) { camera->RemovePostProcess(key.second.c_str()); });
        }
    }
}

void camera_methods_fill(SessionMethods& m) {
    m.CameraSetRelative6DOF = camera_set_relative_6dof;
    m.CameraSetRelative6DofByName = camera_set_relative_6dof_by_name;
    m.CameraSmoothRelative6DOF = camera_smooth_relative_6dof;
    m.CameraSmoothRelative6DofByName = camera_smooth_relative_6dof_by_name;
    m.CameraPanToView = camera_pan_to_view;
    m.MainCameraPanToView = main_camera_pan_to_view;
    m.CameraZoomIn = camera_zoom_in;
    m.CameraZoomOut = camera_zoom_out;
    m.MainCameraZoomIn = main_camera_zoom_in;
    m.MainCameraZoomOut = main_camera_zoom_out;
    m.SetCameraFov = set_camera_fov;
    m.SetCameraHorizontalFov = set_camera_horizontal_fov;
    m.SetCameraVerticalFov = set_camera_vertical_fov;
    m.SetMainCameraFov = set_main_camera_fov;
    m.SetMainCameraHorizontalFov = set_main_camera_horizontal_fov;
    m.SetMainCameraVerticalFov = set_main_camera_vertical_fov;
    m.AddPostProcess = add_post_process;
    m.RemovePostProcess = remove_post_process;
    m.AddPostProcessMainCamera = add_post_process_main_camera;
    m.RemovePostProcessMainCamera = remove_post_process_main_camera;
    m.SetCameraSensorMode = set_camera_sensor_mode;
    m.SetMainCameraSensorMode = set_main_camera_sensor_mode;
    m.SetCameraColorizationMode = set_camera_colorization_mode;
    m.SetCameraRenderSettings = set_camera_render_settings;
    m.SendCameraCommand = send_camera_command;
    m.ChangeView = change_view;
    m.OpenView = open_view;
    m.CloseView = close_view;
    m.DockView = dock_view;
    m.UndockView = undock_view;
    m.SetCameraWindowPosition = set_camera_window_position;
    m.SetCameraWindowSize = set_camera_window_size;
    m.RequestCameraRelative6DOF = request_camera_relative_6dof;
    m.RequestCameraRelative6DofByName = request_camera_relative_6dof_by_name;
    m.RequestMainCameraFov = request_main_camera_fov;
    m.RequestCameraFov = request_camera_fov;
    m.RequestCameraSensorMode = request_camera_sensor_mode;
    m.RequestMainCameraSensorMode = request_main_camera_sensor_mode;
    m.RequestCameraWindowPosition = request_camera_window_position;
    m.RequestCameraWindowSize = request_camera_window_size;
    camera_definition_methods_fill(m);
}

}  // namespace velalink
