// The cameras, views and observers family of session methods.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velalink/services/cameras/client_camera_list.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

// Camera definitions and camera instances a session may hold.
constexpr size_t kMaxCameraDefinitionsPerSession = 64;
constexpr size_t kMaxCameraInstancesPerSession = 256;

void cameras_fill(SessionMethods& methods);
void camera_methods_fill(SessionMethods& methods);
void observer_methods_fill(SessionMethods& methods);
void camera_definition_methods_fill(SessionMethods& methods);
// Deletes what the client created and forgets its list.
void cameras_session_ended(int32_t client_number);
// The client's list, or null when it has none.
const ClientCameraList* client_camera_list(int32_t client_number);

}  // namespace velalink
