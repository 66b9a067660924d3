// The periodic-request family: its session methods and the end of a client.
#pragma once

#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

void requests_service_fill(SessionMethods& methods);
void requests_service_session_ended(int32_t client_number);

}  // namespace velalink
