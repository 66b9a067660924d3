#include "velalink/services/requests/periodic_request.hxx"

#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

PeriodicRequest::PeriodicRequest(ClientSession* session_, uint32_t request_id_, uint32_t period_, uint32_t flags_,
                                 uint32_t origin_, uint32_t interval_, uint32_t limit)
    : countdown(static_cast<int32_t>(origin_)),
      unlimited(limit == 0),
      session(session_),
      connection(session_ ? session_->connection_index() : -1),
      request_id(request_id_),
      period(period_),
      flags(flags_),
      origin(origin_),
      interval(interval_),
      remaining(limit) {}

void PeriodicRequest::Tick() {
    if (!unlimited && remaining == 0) return;
    if (countdown > 0) {
        --countdown;
        return;
    }
    // A client with more unread than its share gets no answer built until it reads: a slow
    // reader costs no memory beyond its share. An unlimited request lets this answer go, as
    // when nothing changed; a limited one keeps it for a later tick, as its limit counts the
    // answers given.
    const bool wait = session && answers_wait(connection);
    if (wait && !unlimited) return;
    --remaining;  // wraps harmlessly for an unlimited request
    countdown = interval > 1 ? static_cast<int32_t>(interval - 1) : 0;
    if (wait) return;
    Evaluate();
}

}  // namespace velalink
