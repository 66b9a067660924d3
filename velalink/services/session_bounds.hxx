// What one session may make is bounded: past a family's bound the request is
// refused with the protocol's "too many" (exception 11, no parameter index).
#pragma once

#include <cstddef>

#include "velalink/transport/dispatch/send.hxx"

namespace velalink {

// True (and exception 11 sent to the current client) when count has reached bound.
inline bool refused_at_bound(size_t count, size_t bound) {
    if (count < bound) return false;
    report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
    return true;
}

}  // namespace velalink
