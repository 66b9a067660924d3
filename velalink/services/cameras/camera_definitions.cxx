// A client's own camera definitions and camera instances, and the lists that
// delete them when the client goes or the flight is unloaded.
#include <map>
#include <memory>

#include "appframe/chains.h"
#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "velalink/services/cameras/camera_template.hxx"
#include "velalink/services/cameras/cameras_service.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

using unpack::StringArg;
using unpack::Vector3;

constexpr CHAINID kChainSimEvents = 16;
constexpr unsigned kEventFlightUnloaded = 55;

std::map<int32_t, std::unique_ptr<ClientCameraList>>& lists() {
    static std::map<int32_t, std::unique_ptr<ClientCameraList>> by_client;
    return by_client;
}
bool g_listening = false;

void APPFRAME_CALL on_sim_event(unsigned code, void*) {
    if (code != kEventFlightUnloaded) return;
    for (auto& [client, list] : lists()) list->DeleteAll();
}

// The client's list, made on first use; the flight-unload event is heard while any list exists.
ClientCameraList& list_of(ClientSession* session) {
    std::unique_ptr<ClientCameraList>& list = lists()[session->client_number()];
    if (!list) list = std::make_unique<ClientCameraList>();
    if (!g_listening) g_listening = chain_insert(kChainSimEvents, on_sim_event) == APPFRAME_OK;
    return *list;
}

struct AssignedIdReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t object_id;
};
static_assert(sizeof(AssignedIdReply) == 20);

void create_camera_definition(ClientSession* session, GUID camera, uint32_t view_type, StringArg title,
                              Vector3 xyz_bias, Vector3 pbh_bias) {
    if (refused_at_bounds(list_of(session).created_count(), kMaxCameraDefinitionsPerSession,
                          ClientCameraList::created_of_all,
                          kMaxCameraDefinitionsOfAllClients))
        return;
    const double xyz[3] = {xyz_bias.x, xyz_bias.y, xyz_bias.z};
    const double pbh[3] = {pbh_bias.x, pbh_bias.y, pbh_bias.z};
    CameraTemplate definition;
    definition.fill(camera, view_type, title.text, xyz, pbh);
    const CREATE_CAMERA_STATUS status = window_create_camera_definition(definition.get(), FALSE);
    if (status == CREATE_CAMERA_CREATED)
        list_of(session).Add(CGuid{camera}, 0);
    else if (status == CREATE_CAMERA_GUID_EXISTS || status == CREATE_CAMERA_NAME_EXISTS)
        report_exception(EXCEPTION_DEFINITION_ERROR, 2);
    else
        report_exception(EXCEPTION_ERROR, 2);
}

void create_camera_instance(ClientSession* session, GUID camera, StringArg name, uint32_t object_id,
                            uint32_t request_id) {
    if (refused_at_bounds(list_of(session).instance_count(), kMaxCameraInstancesPerSession,
                          ClientCameraList::instances_of_all,
                          kMaxCameraInstancesOfAllClients))
        return;
    if (object_id == 0) object_id = UserContainerIdGet();
    const DWORD instance = window_add_camera_instance_by_id(CGuid{camera}, name.text, object_id);
    if (instance == 0) return report_exception(EXCEPTION_ERROR, 2);
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(AssignedIdReply), &block, 1) == APPFRAME_OK && block) {
        auto* reply = static_cast<AssignedIdReply*>(block);
        reply->header.id = REPLY_ASSIGNED_OBJECT_ID;
        reply->request_id = request_id;
        reply->object_id = instance;
        send_reply(session->connection_index(), reply, sizeof *reply);
    }
    list_of(session).Add(CGuid{camera}, instance);
}

void delete_camera_instance(ClientSession* session, GUID camera, uint32_t instance) {
    if (!window_delete_camera_instance(CGuid{camera}, instance)) return report_exception(EXCEPTION_ERROR, 2);
    auto found = lists().find(session->client_number());
    if (found != lists().end()) found->second->Remove(CGuid{camera}, instance);
}

}  // namespace

void camera_definition_methods_fill(SessionMethods& m) {
    m.CreateCameraDefinition = create_camera_definition;
    m.CreateCameraInstance = create_camera_instance;
    m.DeleteCameraInstance = delete_camera_instance;
}

std::unique_ptr<ClientCameraList> cameras_session_take(int32_t client_number) {
    std::unique_ptr<ClientCameraList> taken;
    auto found = lists().find(client_number);
    if (found != lists().end()) {
        taken = std::move(found->second);
        lists().erase(found);
    }
    if (lists().empty() && g_listening) {
        chain_delete(kChainSimEvents, on_sim_event);
        g_listening = false;
    }
    return taken;
}

const ClientCameraList* client_camera_list(int32_t client_number) {
    auto found = lists().find(client_number);
    return found == lists().end() ? nullptr : found->second.get();
}

}  // namespace velalink
