// The cameras, views and observers family of session methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "velalink/services/cameras/client_camera_list.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

// Camera definitions and camera instances a session may hold.
constexpr size_t kMaxCameraDefinitionsPerSession = 64;
constexpr size_t kMaxCameraInstancesPerSession = 256;
// The same of all sessions together.
constexpr size_t kMaxCameraDefinitionsOfAllClients = 512;
constexpr size_t kMaxCameraInstancesOfAllClients = 2048;

void cameras_fill(SessionMethods& methods);
void camera_methods_fill(SessionMethods& methods);
void observer_methods_fill(SessionMethods& methods);
void camera_definition_methods_fill(SessionMethods& methods);
// Takes the ended client's post-process effects off their cameras, those another client added too left on.
void camera_post_processes_session_ended(int32_t client_number);
// Forgets the client's list and hands it over (it deletes what it holds when it goes); null when it has none.
std::unique_ptr<ClientCameraList> cameras_session_take(int32_t client_number);
// The client's list, or null when it has none.
const ClientCameraList* client_camera_list(int32_t client_number);

}  // namespace velalink
