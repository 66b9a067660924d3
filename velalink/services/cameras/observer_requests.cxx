// Observers: free cameras of the view-window module, found by the name of their
// camera definition, placed, turned, pointed, attached and read back.
#include <cstddef>
#include <cstring>

#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "velalink/services/cameras/cameras_service.hxx"
#include "velalink/services/cameras/client_observers.hxx"
#include "velalink/services/cameras/float_narrowing.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

using unpack::StringArg;
using unpack::Vector3;

constexpr float kPi = 3.14159265358979323846f;

// The settings record of CreateObserver and of the observer-data reply.
struct ObserverData {
    double position[3];  // latitude, longitude, altitude
    double rotation[3];  // pitch, bank, heading
    uint32_t regime;
    uint32_t second_flag;
    uint32_t focus_fixed;
    float focal_length;
    float horizontal_fov;
    float vertical_fov;
    float linear_step;
    float angular_step;  // degrees
};
static_assert(sizeof(ObserverData) == 80);

struct ObserverDataReply {
    ReplyHeader header;
    uint32_t request_id;
    char name[128];
    ObserverData data;
};
static_assert(sizeof(ObserverDataReply) == 224 && offsetof(ObserverDataReply, data) == 144);

float degrees_to_radians(float degrees) { return static_cast<float>(degrees / 180.0f) * kPi; }
float radians_to_degrees(float radians) { return static_cast<float>(radians * 180.0f) / kPi; }

// The observer behind the camera definition of that name, or null.
IObserver* observer_named(const char* name) {
    return get_observer(GetObserverIdByCamera(GetCameraGuidByName(name)));
}

// Null with exception 3 (index 1) when there is no such observer.
IObserver* observer_or_exception(StringArg name) {
    IObserver* observer = observer_named(name.text);
    if (!observer) report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
    return observer;
}

// Object 0 is the user's object; it must exist with a simulation object (else exception 3, index 2).
bool object_usable(uint32_t object_id) {
    IAircraftContainer* container = ContainerByIdGet(object_id == 0 ? UserContainerIdGet() : object_id);
    if (container && container->GetSim()) return true;
    report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
    return false;
}

Vector3 read_vector(const uint8_t* record) {
    Vector3 v;
    std::memcpy(&v, record, sizeof v);
    return v;
}

void create_observer(ClientSession* session, StringArg name, const uint8_t* record) {
    if (!client_observers_room(session->client_number())) return;
    ObserverData data;
    std::memcpy(&data, record, sizeof data);
    const DWORD id = new_observer_view(name.text);
    IObserver* observer = get_observer(id);
    if (!observer) return;
    client_observers_add(session->client_number(), id);
    observer->SetPosition(data.position);
    if (data.regime <= 2) observer->SetRegime(data.regime);
    observer->SetFocusFixed(data.focus_fixed != 0);
    observer->SetFocalLength(data.focal_length, 1);
    observer->SetAuxiliaryFlag(data.second_flag != 0);
    observer->SetSceneryOrigin(0);
    observer->SetRotation(data.rotation);
    observer->SetFov(data.horizontal_fov, data.vertical_fov);
    SetCameraObserverParams(GetCameraGuidByObserver(id), data.linear_step, degrees_to_radians(data.angular_step));
}

void request_observer_data(ClientSession* session, uint32_t request_id, StringArg name) {
    const DWORD id = GetObserverIdByCamera(GetCameraGuidByName(name.text));
    IObserver* observer = get_observer(id);
    if (!observer) return;
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(ObserverDataReply), &block, 1) != APPFRAME_OK || !block) return;
    auto* reply = static_cast<ObserverDataReply*>(block);
    reply->header.id = REPLY_OBSERVER_DATA;
    reply->request_id = request_id;
    // Plain text, cut to the field less one byte; the rest stays zero.
    std::memcpy(reply->name, name.text, name.length < sizeof reply->name ? name.length : sizeof reply->name - 1);
    ObserverData& data = reply->data;
    observer->GetPosition(data.position);
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    observer->GetRotation(rotation);
    for (int i = 0; i < 3; ++i) data.rotation[i] = rotation[i];
    data.regime = observer->GetRegime();
    data.focus_fixed = observer->GetFocusMode() == 1 ? 1 : 0;
    data.focal_length = observer->GetFocalLength();
    data.horizontal_fov = observer->GetHorizontalFov();
    data.vertical_fov = observer->GetVerticalFov();
    float linear = 0.0f, angular = 0.0f;
    GetCameraObserverParams(GetCameraGuidByObserver(id), &linear, &angular);
    data.linear_step = linear;
    data.angular_step = radians_to_degrees(angular);
    send_reply(session->connection_index(), reply, sizeof *reply);
}

void move_observer(ClientSession*, StringArg name, Vector3 translation) {
    if (IObserver* observer = observer_named(name.text))
        observer->Move(narrowed_to_float(translation.x), narrowed_to_float(translation.y),
                       narrowed_to_float(translation.z));
}

void rotate_observer(ClientSession*, StringArg name, uint32_t axis, double degrees) {
    if (IObserver* observer = observer_named(name.text))
        observer->Rotate(axis < 2 ? axis : 2, narrowed_to_float(degrees / 180.0 * 3.14159265358979323846));
}

void set_observer_position(ClientSession*, StringArg name, const uint8_t* position) {
    if (IObserver* observer = observer_named(name.text)) {
        const Vector3 v = read_vector(position);
        observer->SetPosition(&v.x);
    }
}

void set_observer_rotation(ClientSession*, StringArg name, Vector3 angles) {
    if (IObserver* observer = observer_named(name.text)) observer->SetRotation(&angles.x);
}

void set_observer_look_at(ClientSession*, StringArg name, const uint8_t* target) {
    if (IObserver* observer = observer_or_exception(name)) {
        const Vector3 v = read_vector(target);
        observer->StopTrackingLocation();
        observer->LookAt(&v.x);
    }
}

void set_observer_look_at_ex(ClientSession*, StringArg name, const uint8_t* target) {
    if (IObserver* observer = observer_or_exception(name)) {
        const Vector3 v = read_vector(target);
        observer->StopTrackingLocation();
        observer->LookAtEx(&v.x, 0);
    }
}

void observer_track_location_on(ClientSession*, StringArg name, const uint8_t* target) {
    if (IObserver* observer = observer_or_exception(name)) {
        const Vector3 v = read_vector(target);
        observer->LookAtEx(&v.x, 1);
    }
}

void observer_track_location_off(ClientSession*, StringArg name) {
    if (IObserver* observer = observer_or_exception(name)) observer->StopTrackingLocation();
}

void observer_track_entity_on(ClientSession*, StringArg name, uint32_t object_id) {
    IObserver* observer = observer_or_exception(name);
    if (observer && object_usable(object_id)) observer->TrackObject(object_id);
}

void observer_track_entity_off(ClientSession*, StringArg name) {
    if (IObserver* observer = observer_or_exception(name)) observer->StopTrackingObject();
}

void observer_attach_to_entity_on(ClientSession*, StringArg name, uint32_t object_id, Vector3 offset) {
    IObserver* observer = observer_or_exception(name);
    if (observer && object_usable(object_id)) observer->AttachToObject(object_id, &offset.x);
}

void observer_attach_to_entity_off(ClientSession*, StringArg name) {
    if (IObserver* observer = observer_or_exception(name)) observer->Detach();
}

void set_observer_field_of_view(ClientSession*, StringArg name, float horizontal, float vertical) {
    IObserver* observer = observer_named(name.text);
    if (!observer) return;
    if (horizontal > 0.0f && vertical > 0.0f)
        observer->SetFov(horizontal, vertical);
    else if (horizontal > 0.0f)
        observer->SetHorizontalFov(horizontal, 1);
    else if (vertical > 0.0f)
        observer->SetVerticalFov(vertical, 1);
}

void set_observer_step_size(ClientSession*, StringArg name, float linear, float angular_degrees) {
    if (observer_named(name.text))
        SetCameraObserverParams(GetCameraGuidByName(name.text), linear, degrees_to_radians(angular_degrees));
}

void set_observer_focal_length(ClientSession*, StringArg name, float length) {
    if (IObserver* observer = observer_named(name.text)) observer->SetFocalLength(length, 1);
}

void set_observer_focus_fixed(ClientSession*, StringArg name, uint32_t fixed) {
    if (IObserver* observer = observer_named(name.text)) observer->SetFocusFixed(fixed != 0);
}

void set_observer_regime(ClientSession*, StringArg name, uint32_t regime) {
    IObserver* observer = observer_named(name.text);
    if (observer && regime <= 2) observer->SetRegime(regime);
}

void set_observer_scenery_origin(ClientSession*, StringArg name, uint32_t origin) {
    IObserver* observer = observer_named(name.text);
    if (observer && origin <= 1) observer->SetSceneryOrigin(origin);
}

void set_observer_zoom_levels(ClientSession*, StringArg name, uint32_t levels) {
    if (IObserver* observer = observer_named(name.text)) observer->SetZoomLevels(levels);
}

}  // namespace

void observer_methods_fill(SessionMethods& m) {
    m.CreateObserver = create_observer;
    m.RequestObserverData = request_observer_data;
    m.MoveObserver = move_observer;
    m.RotateObserver = rotate_observer;
    m.SetObserverPosition = set_observer_position;
    m.SetObserverRotation = set_observer_rotation;
    m.SetObserverLookAt = set_observer_look_at;
    m.SetObserverLookAtEx = set_observer_look_at_ex;
    m.ObserverTrackLocationOn = observer_track_location_on;
    m.ObserverTrackLocationOff = observer_track_location_off;
    m.ObserverTrackEntityOn = observer_track_entity_on;
    m.ObserverTrackEntityOff = observer_track_entity_off;
    m.ObserverAttachToEntityOn = observer_attach_to_entity_on;
    m.ObserverAttachToEntityOff = observer_attach_to_entity_off;
    m.SetObserverFieldOfView = set_observer_field_of_view;
    m.SetObserverStepSize = set_observer_step_size;
    m.SetObserverFocalLength = set_observer_focal_length;
    m.SetObserverFocusFixed = set_observer_focus_fixed;
    m.SetObserverRegime = set_observer_regime;
    m.SetObserverSceneryOrigin = set_observer_scenery_origin;
    m.SetObserverZoomLevels = set_observer_zoom_levels;
}

}  // namespace velalink
