// Attached objects, placed where their parents are at every simulation frame
// (standin_aircraft_follow_attachments) and when they are attached. Main thread only.
#include "standins/aircraft/attachments.hxx"

#include <cmath>
#include <vector>

#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/aircraft/user_flight.hxx"
#include "standins/log/module_log.hxx"

namespace standin::attachments {
namespace {

constexpr OBJID kUserId = 1;
constexpr DWORD kVariableHeading = 146;
constexpr int kUnitsRadians = 66;
constexpr double kRadiansPerDegree = 0.017453292519943295, kMetresPerFoot = 0.3048,
                 kMetresPerDegree = 111195.0;  // along a meridian, as the module's geodesy takes it

struct Attachment {
    OBJID parent, child;
    double right, up, forward;  // feet
};
std::vector<Attachment> g_attachments;  // in attach order

double whole(LONGLONG fixed) { return static_cast<double>(fixed & ~0xFFFFLL); }

// Where an object is (degrees, feet) and its heading (radians); false when it is gone.
bool where(OBJID id, double* latitude, double* longitude, double* feet, double* heading) {
    IAircraftContainer* container = ContainerByIdGet(id);
    if (!container) return false;
    LATLONALT at{};
    container->GetPosition(&at);
    *latitude = whole(at.lat) * 2.0951091487837895e-15;
    *longitude = whole(at.lon) * 1.951563910473908e-17;
    *feet = whole(at.alt) * 2.3283064365386963e-10 / kMetresPerFoot;
    double pitch = 0, bank = 0;
    *heading = 0;
    if (id == kUserId) {
        standin::flight::attitude(&pitch, &bank, heading);  // 0 before the flight starts
        return true;
    }
    ISimObject* sim = container->GetSimObject();
    if (sim && sim->ReadNumber(kVariableHeading, kUnitsRadians, heading, 0) != 0) *heading = 0;
    return true;
}

bool follows(OBJID child, OBJID parent) {
    for (OBJID at = child;;) {
        const Attachment* up = nullptr;
        for (const Attachment& a : g_attachments)
            if (a.child == at) up = &a;
        if (!up) return false;
        if (up->parent == parent) return true;
        at = up->parent;
    }
}

// False when either object is gone.
bool place(const Attachment& a) {
    double latitude = 0, longitude = 0, feet = 0, heading = 0;
    if (!where(a.parent, &latitude, &longitude, &feet, &heading) || !ContainerByIdGet(a.child)) return false;
    const double east = (a.right * std::cos(heading) + a.forward * std::sin(heading)) * kMetresPerFoot;
    const double north = (a.forward * std::cos(heading) - a.right * std::sin(heading)) * kMetresPerFoot;
    latitude += north / kMetresPerDegree;
    const double cos_latitude = std::cos(latitude * kRadiansPerDegree);
    if (std::fabs(cos_latitude) > 1e-9) longitude += east / (kMetresPerDegree * cos_latitude);
    longitude = std::remainder(longitude, 360.0);
    feet += a.up;
    if (a.child == kUserId) {
        const double position[3] = {longitude * kRadiansPerDegree, feet, latitude * kRadiansPerDegree};
        const double orientation[3] = {0.0, heading, 0.0};
        standin::flight::place(position, orientation);
    } else {
        standin_aircraft_container_place_degrees(a.child, latitude, longitude, feet, heading / kRadiansPerDegree);
    }
    return true;
}

}  // namespace

bool attach(OBJID parent, OBJID child, const SIM_VECTOR& parent_offset, const SIM_VECTOR& child_offset) {
    if (parent == child || follows(parent, child)) return false;
    release(0, child);
    g_attachments.push_back({parent, child, parent_offset.x - child_offset.x, parent_offset.y - child_offset.y,
                             parent_offset.z - child_offset.z});
    place(g_attachments.back());
    return true;
}

bool release(OBJID parent, OBJID child) {
    for (auto it = g_attachments.begin(); it != g_attachments.end(); ++it)
        if (it->child == child && (parent == 0 || it->parent == parent)) {
            g_attachments.erase(it);
            return true;
        }
    return false;
}

}  // namespace standin::attachments

MODULE_FUNCTION void MODULE_CALL standin_aircraft_follow_attachments(void) {
    using namespace standin::attachments;
    for (size_t i = 0; i < g_attachments.size();)
        if (place(g_attachments[i]))
            ++i;
        else
            g_attachments.erase(g_attachments.begin() + static_cast<std::ptrdiff_t>(i));  // an object is gone
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_attachments_reset(void) {
    standin::attachments::g_attachments.clear();
}
