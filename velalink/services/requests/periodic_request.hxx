// A request that a client asked to be answered once or periodically: its
// countdown arithmetic. The concrete kinds build and send the answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velalink {

class ClientSession;

// When a request is answered, as the registry sees it.
enum RequestPeriod : uint32_t {
    PERIOD_NEVER = 0,  // stops an existing request
    PERIOD_ONCE = 1,
    PERIOD_VISUAL_FRAME = 2,
    PERIOD_SIM_FRAME = 3,
    PERIOD_SECOND = 4,
    PERIOD_ON_SET = 0x10000,  // when the client-data area is written
};

// DataRequestFlags.
constexpr uint32_t DATA_REQUEST_FLAG_CHANGED = 0x1;
constexpr uint32_t DATA_REQUEST_FLAG_TAGGED = 0x2;
constexpr uint32_t DATA_REQUEST_FLAG_BLOCK = 0x4;

// Owned by the session's registry; not reference-counted. A request starts on a cache line: a walk reads all
// of it, and a kind's record then takes as few lines as its size allows.
class alignas(64) PeriodicRequest {
public:
    PeriodicRequest(ClientSession* session, uint32_t request_id, uint32_t period, uint32_t flags, uint32_t origin,
                    uint32_t interval, uint32_t limit);
    virtual ~PeriodicRequest() = default;
    PeriodicRequest(const PeriodicRequest&) = delete;
    PeriodicRequest& operator=(const PeriodicRequest&) = delete;

    // Builds and sends one answer.
    virtual void Evaluate() = 0;
    // The client-data area an on-set request listens to; null for every other kind.
    virtual const void* Key() const { return nullptr; }
    // The bytes one answer takes as things stand (its fixed part); 0 when not known.
    virtual uint64_t AnswerSize() const { return 0; }
    // Asks the memory for what the next answer reads besides the request itself (a walk a few ahead).
    virtual void Prefetch() const {}

    // One tick of the request's period: counts down, answers when due. Evaluate
    // may be called.
    void Tick();
    // True once a limited request has given all its answers.
    bool Finished() const { return !unlimited && remaining == 0; }
    // True when the next tick answers.
    bool Due() const { return !Finished() && countdown <= 0; }

    int32_t countdown;  // ticks left before the next answer
    uint8_t unlimited;
    ClientSession* session;
    // The session's connection, as its answers and its tick use it (a session keeps its connection): a walk of
    // the request reads no line of the session itself.
    int32_t connection;
    uint32_t request_id;
    uint32_t period;
    uint32_t flags;
    uint32_t last_flags = 0;  // the flags of the previous answer
    uint32_t origin;
    uint32_t interval;
    uint32_t remaining;
};

}  // namespace velalink
