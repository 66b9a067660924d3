#include <cmath>
#include <cstring>

#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "modules/graphics3d.h"
#include "velalink/services/objects/attach.hxx"
#include "velalink/services/objects/lat_lon_alt.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

using unpack::StringArg;
using unpack::Vector3;

constexpr uint32_t kAttachPointReplyId = 58;
constexpr uint32_t kAttachPointReplySize = 116;

SIM_VECTOR offset_of(Vector3 v) { return SIM_VECTOR{v.x, v.y, v.z}; }
// The client's pitch, bank, heading become pitch, heading, bank.
SIM_VECTOR rotation_of(Vector3 v) { return SIM_VECTOR{v.x, v.z, v.y}; }

OBJID user_if_zero(uint32_t id) { return id == 0 ? UserContainerIdGet() : id; }

// The simulation of the object's container, or null.
ISim* sim_of(OBJID id, IAircraftContainer** container_out = nullptr) {
    IAircraftContainer* container = ContainerByIdGet(id);
    if (container_out) *container_out = container;
    return container ? container->GetSim() : nullptr;
}

MATRIXF32 identity() {
    MATRIXF32 m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

void put_triple(uint8_t* reply, size_t offset, double a, double b, double c) {
    const double values[3] = {a, b, c};
    std::memcpy(reply + offset, values, sizeof values);
}

void AttachObjectToSimObject(ClientSession* session, uint32_t object_id, Vector3 parent_offset,
                             Vector3 parent_rotation, StringArg title, Vector3 child_offset, Vector3 child_rotation,
                             uint32_t request_id) {
    ISim* parent = sim_of(user_if_zero(object_id));
    if (!parent) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (!object_room(session)) return;
    IAircraftContainer* child =
        aircraft_create(title.text, 1, 1, 0, 0, parent->GetNetworkMode(), nullptr, nullptr, 1, 0);
    if (!child) {
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, 4);
        return;
    }
    ISim* child_sim = child->GetSim();
    if (!child_sim) {
        // Nothing to attach: the object counts as not created.
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, 4);
        child->Release();
        return;
    }
    if (IWorld* world = scenedb_get_world()) world->AddObject(child, 0, 0);
    parent->AttachChild(offset_of(parent_offset), rotation_of(parent_rotation), child_sim, offset_of(child_offset),
                        rotation_of(child_rotation));
    finish_creation(session, child, request_id);
    child->Release();
}

void AttachSimObjectToSimObject(ClientSession*, uint32_t parent_id, Vector3 parent_offset, Vector3 parent_rotation,
                                uint32_t child_id, Vector3 child_offset, Vector3 child_rotation) {
    ISim* parent = sim_of(user_if_zero(parent_id));
    if (!parent) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    ISim* child = sim_of(user_if_zero(child_id));
    if (!child) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 4);
        return;
    }
    parent->AttachChild(offset_of(parent_offset), rotation_of(parent_rotation), child, offset_of(child_offset),
                        rotation_of(child_rotation));
}

void ReleaseSimObjectFromSimObject(ClientSession*, uint32_t parent_id, uint32_t child_id) {
    const OBJID parent = user_if_zero(parent_id), child = user_if_zero(child_id);
    if (parent == child) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    ISim* sim = sim_of(parent);
    if (!sim) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    sim->ReleaseAttached(child);
}

void RequestAttachPointData(ClientSession* session, uint32_t request_id, uint32_t object_id, StringArg name,
                            uint32_t world_coordinates) {
    IAircraftContainer* container = ContainerByIdGet(object_id);
    if (!container) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    if (name.length == 0) {
        report_exception(EXCEPTION_ERROR, 3);
        return;
    }
    IAttachPoints* points = nullptr;
    if (FAILED(HrServiceFromObject(static_cast<IAircraftContainer*>(container), kAttachPointServiceId,
                                   kAttachPointIid, reinterpret_cast<void**>(&points))) ||
        !points) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    DWORD_PTR handle = 0;
    MATRIXF32 m = identity();
    if (!points->FindByName(name.text, &handle) || !points->GetTransform(handle, m.m)) {
        report_exception(EXCEPTION_ERROR, 3);
        points->Release();
        return;
    }
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, kAttachPointReplySize, &block, 1) != APPFRAME_OK || !block) {
        points->Release();
        return;
    }
    auto* reply = static_cast<uint8_t*>(block);
    std::memset(reply, 0, kAttachPointReplySize);
    const XYZF64 local{m.m[12], m.m[13], m.m[14]};
    const EulerAngles angles = euler_from_matrix(m);
    if (world_coordinates) {
        ISim* sim = container->GetSim();
        const SIM_POSITION* position = sim ? sim->GetPosition() : nullptr;
        if (!position) {
            report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
            memory_free(&block);
            points->Release();
            return;
        }
        MATRIXF32 r1 = identity(), r2 = identity(), r3;
        matrix_rotate(&r1, sim->GetPitch(), sim->GetBank(), sim->GetHeading());
        matrix_rotate(&r2, angles.pitch, angles.bank, angles.heading);
        matrix_product_4x4(&r3, &r1, &r2);
        const EulerAngles world = euler_from_matrix(r3);
        XYZF64 offset;
        vector_transform_xyz64(&offset, &local, &r1, 1);
        LATLONALT base;
        std::memcpy(&base, position, sizeof base);
        LATLONALT where;
        xyzf64_to_lla(&offset, &base, &where);
        put_triple(reply, 68, lla_latitude_degrees(where.lat) * kRadiansPerDegree,
                   lla_longitude_degrees(where.lon) * kRadiansPerDegree, lla_altitude_metres(where.alt) * kFeetPerMetre);
        put_triple(reply, 92, world.pitch, world.bank, world.heading);
    }
    const uint32_t head[3] = {kAttachPointReplyId, request_id, 0};
    std::memcpy(reply + 8, head, sizeof head);
    put_triple(reply, 20, local.x * kFeetPerMetre, local.y * kFeetPerMetre, local.z * kFeetPerMetre);
    put_triple(reply, 44, angles.pitch, angles.bank, angles.heading);
    send_reply(session->connection_index(), block, kAttachPointReplySize);
    points->Release();
}

}  // namespace

EulerAngles euler_from_matrix(const MATRIXF32& m) {
    EulerAngles a;
    a.pitch = -std::asin(m.m[9]);
    if (m.m[9] > 0.998f || m.m[9] < -0.998f) {
        a.heading = std::atan2(-m.m[4], m.m[0]);
        a.bank = 0.0;
    } else {
        a.heading = std::atan2(m.m[8], m.m[10]);
        a.bank = std::atan2(m.m[1], m.m[5]);
    }
    return a;
}

void attach_fill(SessionMethods& m) {
    m.AttachObjectToSimObject = AttachObjectToSimObject;
    m.AttachSimObjectToSimObject = AttachSimObjectToSimObject;
    m.ReleaseSimObjectFromSimObject = ReleaseSimObjectFromSimObject;
    m.RequestAttachPointData = RequestAttachPointData;
}

namespace {
const ServiceRegistrar kRegistrar({"attach", attach_fill, nullptr});
}  // namespace

}  // namespace velalink
