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

// The same for a family bounded per session and in total: the session's own count
// first, then the count of all sessions together.
inline bool refused_at_bounds(size_t mine, size_t per_session, size_t all, size_t in_total) {
    return refused_at_bound(mine, per_session) || refused_at_bound(all, in_total);
}

}  // namespace velalink
