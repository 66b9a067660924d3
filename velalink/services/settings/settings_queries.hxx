// Settings queries: the simulator's and the interface's versions, the scenery
// complexity, the shadow flags, the flight session's duration and the traffic
// densities. Each reading request answers with one reply; none raises an exception.
#pragma once

#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

// The value a version reply carries beside the version numbers.
constexpr uint32_t kVersionProductValue = 1;

void settings_queries_fill(SessionMethods& methods);

}  // namespace velalink
