// Observers: free cameras, each behind the camera definition of its name.
#include <algorithm>

#include "modules/utility.h"
#include "standins/viewwindow/objects.hxx"
#include "standins/viewwindow/viewwindow_state.hxx"

namespace viewwindow {

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
std::string triple(const double* v) { return standin::format("%g, %g, %g", v[0], v[1], v[2]); }
}  // namespace

void Observer::log(const std::string& call) const { call_log().add("observer(" + name_ + ")." + call); }

void Observer::Move(float x, float y, float z) {
    CLatLonAlt p(position_[0] * kRadiansPerDegree, position_[1] * kRadiansPerDegree, position_[2]);
    p.LonAddMeters(x);
    p.LatAddMeters(z);
    p.AltAddMeters(y);
    p.NormalizeLatitude();
    position_[0] = p.lat / kRadiansPerDegree;
    position_[1] = p.lon / kRadiansPerDegree;
    position_[2] = p.alt;
    log(standin::format("Move(%g, %g, %g)", x, y, z));
}

void Observer::SetPosition(const double* lla) {
    if (!lla) return;
    std::copy(lla, lla + 3, position_);
    log("SetPosition(" + triple(lla) + ")");
}

void Observer::SetZoomLevels(DWORD count) {
    zoom_levels_ = count;
    log(standin::format("SetZoomLevels(%lu)", static_cast<unsigned long>(count)));
}

void Observer::SetFocalLength(float length, DWORD apply) {
    focal_length_ = length;
    log(standin::format("SetFocalLength(%g, %lu)", length, static_cast<unsigned long>(apply)));
}

void Observer::SetFocusFixed(BOOL fixed) {
    focus_fixed_ = fixed ? TRUE : FALSE;
    log(standin::format("SetFocusFixed(%d)", focus_fixed_));
}

void Observer::SetAuxiliaryFlag(BOOL flag) {
    auxiliary_ = flag ? TRUE : FALSE;
    log(standin::format("SetAuxiliaryFlag(%d)", auxiliary_));
}

void Observer::SetSceneryOrigin(DWORD origin) {
    scenery_origin_ = origin;
    log(standin::format("SetSceneryOrigin(%lu)", static_cast<unsigned long>(origin)));
}

void Observer::Rotate(DWORD axis, float radians) {
    rotation_[axis < 2 ? axis : 2] += radians / kRadiansPerDegree;
    log(standin::format("Rotate(%lu, %g)", static_cast<unsigned long>(axis), radians));
}

void Observer::SetRotation(const double* pbh) {
    if (!pbh) return;
    std::copy(pbh, pbh + 3, rotation_);
    log("SetRotation(" + triple(pbh) + ")");
}

void Observer::LookAt(const double* lla) {
    if (lla) log("LookAt(" + triple(lla) + ")");
}

void Observer::LookAtEx(const double* lla, DWORD flag) {
    if (lla) log("LookAtEx(" + triple(lla) + standin::format(", %lu)", static_cast<unsigned long>(flag)));
}

void Observer::StopTrackingLocation() { log("StopTrackingLocation()"); }

void Observer::TrackObject(DWORD object_id) {
    log(standin::format("TrackObject(%lu)", static_cast<unsigned long>(object_id)));
}

void Observer::StopTrackingObject() { log("StopTrackingObject()"); }

void Observer::AttachToObject(DWORD object_id, const double* offset) {
    if (offset)
        log(standin::format("AttachToObject(%lu, ", static_cast<unsigned long>(object_id)) + triple(offset) + ")");
}

void Observer::Detach() { log("Detach()"); }

void Observer::SetFov(float horizontal, float vertical) {
    fov_[0] = horizontal, fov_[1] = vertical;
    log(standin::format("SetFov(%g, %g)", horizontal, vertical));
}

void Observer::SetHorizontalFov(float degrees, DWORD apply) {
    fov_[0] = degrees;
    log(standin::format("SetHorizontalFov(%g, %lu)", degrees, static_cast<unsigned long>(apply)));
}

void Observer::SetVerticalFov(float degrees, DWORD apply) {
    fov_[1] = degrees;
    log(standin::format("SetVerticalFov(%g, %lu)", degrees, static_cast<unsigned long>(apply)));
}

void Observer::SetRegime(DWORD regime) {
    regime_ = regime;
    log(standin::format("SetRegime(%lu)", static_cast<unsigned long>(regime)));
}

void Observer::GetPosition(double* lla) {
    if (lla) std::copy(position_, position_ + 3, lla);
}

float Observer::GetFocalLength() { return focal_length_; }

DWORD Observer::GetFocusMode() { return focus_fixed_ ? 1 : 0; }

void Observer::GetRotation(float* pbh) {
    for (int i = 0; pbh && i < 3; ++i) pbh[i] = static_cast<float>(rotation_[i]);
}

float Observer::GetVerticalFov() { return fov_[1]; }

float Observer::GetHorizontalFov() { return fov_[0]; }

DWORD Observer::GetRegime() { return regime_; }

void release_observers() { state().observers.clear(); }

}  // namespace viewwindow

using namespace viewwindow;

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL new_observer_view(const char* name) {
    DWORD id = 0;
    if (name && *name && !find_definition(std::string(name))) {
        State& s = state();
        id = s.next_observer++;
        auto definition = std::make_unique<Definition>();
        definition->guid.id = GUID{0x0B5E0000u | s.next_guid++, 0x5649, 0x4557, {0x4F, 0x42, 0x53, 0, 0, 0, 0, 0}};
        definition->name = name;
        definition->view_name = "Observer";
        definition->observer = id;
        s.definitions.add(std::move(definition));
        s.observers[id] = std::make_unique<Observer>(name);
    }
    call_log().addf("new_observer_view(%s) = %lu", name ? name : "null", static_cast<unsigned long>(id));
    return id;
}

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL GetObserverIdByCamera(CGuid guid) {
    Definition* definition = find_definition(guid);
    return definition ? definition->observer : 0;
}

VIEWWINDOW_FUNCTION IObserver* VIEWWINDOW_CALL get_observer(DWORD observer) {
    auto found = state().observers.find(observer);
    return found == state().observers.end() ? nullptr : found->second.get();
}

VIEWWINDOW_FUNCTION CGuid VIEWWINDOW_CALL GetCameraGuidByObserver(DWORD observer) {
    Definition* definition = state().definitions.by_observer(observer);
    return definition ? definition->guid : CGuid{};
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL delete_observer_view(DWORD observer) {
    State& s = state();
    const bool found = s.observers.erase(observer) != 0;
    if (Definition* definition = s.definitions.by_observer(observer)) s.definitions.erase(definition);
    call_log().addf("delete_observer_view(%lu) = %d", static_cast<unsigned long>(observer), found ? 1 : 0);
    return found ? TRUE : FALSE;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetCameraObserverParams(CGuid guid, float linear, float angular) {
    Definition* definition = find_definition(guid);
    if (definition) definition->linear_step = linear, definition->angular_step = angular;
    call_log().addf("SetCameraObserverParams(%s, %g, %g)%s", guid_text(guid).c_str(), linear, angular,
                    definition ? "" : " unknown");
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetCameraObserverParams(CGuid guid, float* linear, float* angular) {
    Definition* definition = find_definition(guid);
    if (!definition || !linear || !angular) return FALSE;
    *linear = definition->linear_step;
    *angular = definition->angular_step;
    return TRUE;
}
