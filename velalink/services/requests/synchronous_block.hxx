// The synchronous block: a client may ask the server to wait, dispatching other
// messages, until the client has answered (or the block times out).
#pragma once

#include <cstdint>

#include "velalink/services/requests/periodic_request.hxx"

namespace velalink {

// Set while a scheduler walk, a period-once evaluation or the wait runs: the
// wait is then not entered again, so a block armed in a walk waits after it.
extern uint8_t request_engine_busy;

// Holds request_engine_busy set for its lifetime and restores the saved value.
class EngineBusy {
public:
    EngineBusy() : saved_(request_engine_busy) { request_engine_busy = 1; }
    ~EngineBusy() { request_engine_busy = saved_; }
    EngineBusy(const EngineBusy&) = delete;
    EngineBusy& operator=(const EngineBusy&) = delete;

private:
    uint8_t saved_;
};

// Enters one more block of the session (the deadline restarts) and waits.
void synchronous_block_arm(ClientSession* session);
// Leaves one block of the session.
void synchronous_block_release(ClientSession* session);
// Dispatches client messages until no session is blocked; sessions whose
// deadline passed get exception 38 and are unblocked.
void synchronous_block_wait();
// Whether any session is in the blocked set.
bool synchronous_block_any();
// Whether the session is in the blocked set (tests and diagnostics).
bool synchronous_block_is_blocked(int32_t client_number);
// Takes a client out of the blocked set without telling it (its session ends).
void synchronous_block_forget(int32_t client_number);

// Answers with reply 29 and arms a block.
class SynchronousBlockRequest final : public PeriodicRequest {
public:
    using PeriodicRequest::PeriodicRequest;
    void Evaluate() override;
};

constexpr uint32_t kSynchronousBlockReplySize = 20;
// The longest block a client may ask for, in seconds; a longer timeout is cut to it.
constexpr double kMaxSynchronousTimeout = 60.0;

// The request methods.
void RequestSynchronousBlock(ClientSession* session, uint32_t request_id, uint32_t period, uint32_t flags,
                             uint32_t origin, uint32_t interval, uint32_t limit);
void SynchronousUnblock(ClientSession* session);
void SetSynchronousTimeout(ClientSession* session, float seconds);

}  // namespace velalink
