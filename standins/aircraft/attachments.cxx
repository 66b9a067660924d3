// Attached objects, placed where their parents and attachments put them at every
// simulation frame (standin_aircraft_follow_attachments) and when they are attached.
// Main thread only.
#include "standins/aircraft/attachments.hxx"

#include <cmath>
#include <utility>
#include <vector>

#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/aircraft/user_flight.hxx"
#include "standins/log/module_log.hxx"

namespace standin::attachments {
namespace {

constexpr OBJID kUserId = 1;
constexpr DWORD kVariablePitch = 143, kVariableBank = 144, kVariableHeading = 146;
constexpr int kUnitsRadians = 66;
constexpr double kRadiansPerDegree = 0.017453292519943295, kMetresPerFoot = 0.3048,
                 kMetresPerDegree = 111195.0;  // along a meridian, as the module's geodesy takes it

// A rotation from an object's axes (x right, y up, z forward) to its parent's, or to the world's (east, up,
// north): banked, then pitched (nose up positive), then turned to its heading (clockwise from north).
struct Rotation {
    double m[3][3];

    static Rotation of(double pitch, double bank, double heading) {
        const double cp = std::cos(pitch), sp = std::sin(pitch), cb = std::cos(bank), sb = std::sin(bank),
                     ch = std::cos(heading), sh = std::sin(heading);
        const Rotation turned{{{ch, 0, sh}, {0, 1, 0}, {-sh, 0, ch}}};
        const Rotation pitched{{{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}}};
        const Rotation banked{{{cb, sb, 0}, {-sb, cb, 0}, {0, 0, 1}}};
        return turned * pitched * banked;
    }
    Rotation operator*(const Rotation& b) const {
        Rotation r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
    Rotation transposed() const {
        Rotation r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }
    void apply(const double v[3], double out[3]) const {
        for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    // Pitch, bank, heading (radians) of the rotation as of() makes them.
    void angles(double* pitch, double* bank, double* heading) const {
        *pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, m[1][2])));
        *heading = std::atan2(m[0][2], m[2][2]);
        *bank = std::atan2(-m[1][0], m[1][1]);
        if (*heading < 0) *heading += 2 * 3.14159265358979323846;
    }
};

struct Attachment {
    OBJID parent, child;
    double parent_offset[3], child_offset[3];  // feet
    Rotation turn;                             // the child's axes to the parent's
};
std::vector<Attachment> g_attachments;  // in attach order

double whole(LONGLONG fixed) { return static_cast<double>(fixed & ~0xFFFFLL); }

// Where an object is (degrees, feet) and its attitude (radians; what it does not hold is 0); false when it is gone.
bool where(OBJID id, double* latitude, double* longitude, double* feet, double* pitch, double* bank, double* heading) {
    IAircraftContainer* container = ContainerByIdGet(id);
    if (!container) return false;
    LATLONALT at{};
    container->GetPosition(&at);
    *latitude = whole(at.lat) * 2.0951091487837895e-15;
    *longitude = whole(at.lon) * 1.951563910473908e-17;
    *feet = whole(at.alt) * 2.3283064365386963e-10 / kMetresPerFoot;
    *pitch = *bank = *heading = 0;
    if (id == kUserId) {
        standin::flight::attitude(pitch, bank, heading);  // 0 before the flight starts
        return true;
    }
    ISimObject* sim = container->GetSimObject();
    for (auto [variable, angle] : {std::pair{kVariablePitch, pitch}, {kVariableBank, bank}, {kVariableHeading, heading}})
        if (!sim || sim->ReadNumber(variable, kUnitsRadians, angle, 0) != 0) *angle = 0;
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
    double latitude = 0, longitude = 0, feet = 0, pitch = 0, bank = 0, heading = 0;
    if (!where(a.parent, &latitude, &longitude, &feet, &pitch, &bank, &heading) || !ContainerByIdGet(a.child))
        return false;
    // The child's point at its offset is where the parent's offset is.
    const Rotation parent = Rotation::of(pitch, bank, heading), child = parent * a.turn;
    double on_parent[3], on_child[3];
    parent.apply(a.parent_offset, on_parent);
    child.apply(a.child_offset, on_child);
    const double east = (on_parent[0] - on_child[0]) * kMetresPerFoot,
                 north = (on_parent[2] - on_child[2]) * kMetresPerFoot;
    latitude += north / kMetresPerDegree;
    const double cos_latitude = std::cos(latitude * kRadiansPerDegree);
    if (std::fabs(cos_latitude) > 1e-9) longitude += east / (kMetresPerDegree * cos_latitude);
    longitude = std::remainder(longitude, 360.0);
    feet += on_parent[1] - on_child[1];
    double attitude[3];
    child.angles(&attitude[0], &attitude[1], &attitude[2]);
    if (a.child == kUserId) {
        const double position[3] = {longitude * kRadiansPerDegree, feet, latitude * kRadiansPerDegree};
        const double orientation[3] = {attitude[0], attitude[2], attitude[1]};
        standin::flight::place(position, orientation);
    } else {
        place_created(a.child, latitude, longitude, feet, attitude);
    }
    return true;
}

Rotation rotation_of(const SIM_VECTOR& pitch_heading_bank) {
    return Rotation::of(pitch_heading_bank.x * kRadiansPerDegree, pitch_heading_bank.z * kRadiansPerDegree,
                        pitch_heading_bank.y * kRadiansPerDegree);
}

}  // namespace

bool attach(OBJID parent, OBJID child, const SIM_VECTOR& parent_offset, const SIM_VECTOR& parent_rotation,
            const SIM_VECTOR& child_offset, const SIM_VECTOR& child_rotation) {
    if (parent == child || follows(parent, child)) return false;
    release(0, child);
    g_attachments.push_back({parent,
                             child,
                             {parent_offset.x, parent_offset.y, parent_offset.z},
                             {child_offset.x, child_offset.y, child_offset.z},
                             rotation_of(parent_rotation) * rotation_of(child_rotation).transposed()});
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
