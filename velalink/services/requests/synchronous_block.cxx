#include "velalink/services/requests/synchronous_block.hxx"

#include <winsock2.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <set>

#include "appframe/memory.h"
#include "platform/code/hot_path.hxx"
#include "platform/threads/critical_section.hxx"
#include "velalink/services/requests/engine_dispatch.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

uint8_t request_engine_busy = 0;

namespace {

struct BlockedSessions {
    platform::CriticalSection lock;
    std::set<int32_t> clients;  // BlockedSessionSet, by client number
    volatile LONG count = 0;    // of clients, written under the lock: every walk ends here, mostly with none
    uint64_t frequency = 0;     // read once, on first use
};
APPFRAME_HOT_PATH BlockedSessions& blocked() {
    static BlockedSessions sessions;
    return sessions;
}

uint64_t counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

// frequency x seconds as a count, saturated so that a huge timeout cannot wrap the deadline.
uint64_t deadline_after(uint64_t now, uint64_t frequency, double seconds) {
    const double ticks = static_cast<double>(frequency) * seconds;
    const uint64_t room = UINT64_MAX - now;
    if (!(ticks < static_cast<double>(room))) return UINT64_MAX;
    return now + static_cast<uint64_t>(ticks);
}

struct SynchronousBlockReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t flags;
};
static_assert(sizeof(SynchronousBlockReply) == kSynchronousBlockReplySize);

}  // namespace

void synchronous_block_arm(ClientSession* session) {
    ClientRequests& state = client_requests(session);
    {
        BlockedSessions& b = blocked();
        platform::CriticalSectionLock hold(b.lock);
        if (!b.frequency) {
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            b.frequency = static_cast<uint64_t>(frequency.QuadPart);
        }
        state.deadline = deadline_after(counter_now(), b.frequency, state.timeout);
        ++state.block_count;
        b.clients.insert(session->client_number());
        b.count = static_cast<LONG>(b.clients.size());
    }
    synchronous_block_wait();
}

void synchronous_block_release(ClientSession* session) {
    ClientRequests& state = client_requests(session);
    BlockedSessions& b = blocked();
    platform::CriticalSectionLock hold(b.lock);
    if (state.block_count > 0) --state.block_count;
    if (state.block_count == 0) b.clients.erase(session->client_number());
    b.count = static_cast<LONG>(b.clients.size());
}

APPFRAME_HOT_PATH void synchronous_block_wait() {
    if (request_engine_busy) return;
    // No client blocked: nothing to wait for, nor a lock and a clock reading to pay at the end of every walk.
    if (blocked().count == 0) return;
    work_clock_stale();
    // The walk that armed the block has ended: what the messages dispatched meanwhile read is not its own.
    g_walk_hints = nullptr;
    request_engine_busy = 1;
    BlockedSessions& b = blocked();
    uint64_t next_exit_check = 0;
    bool exit_asked = false;
    for (;;) {
        bool still_blocked = false;
        // Looked at every few milliseconds while some client is blocked: each look calls the window system.
        if (!exit_asked && synchronous_block_any() && counter_now() >= next_exit_check) {
            exit_asked = engine_exit_asked();
            next_exit_check = counter_now() + b.frequency / 200;
        }
        {
            platform::CriticalSectionLock hold(b.lock);
            const uint64_t now = counter_now();
            for (auto position = b.clients.begin(); position != b.clients.end();) {
                ClientRequests* state = client_requests_find(*position);
                // A client whose connection closed answers no more: its block ends, with nobody to tell.
                const bool gone = state && engine_connection_closed(state->session->connection_index());
                if (state && gone) state->block_count = 0;
                // Asked to exit, every block ends as if it had timed out: the application goes on to its end.
                if (state && state->block_count != 0 && state->deadline >= now && !exit_asked) {
                    still_blocked = true;
                    ++position;
                    continue;
                }
                if (state && !gone) {
                    send_exception(state->session->connection_index(), EXCEPTION_SYNCHRONOUS_TIMEOUT,
                                   current_send_id(), kNoParameter);
                    state->block_count = 0;
                }
                position = b.clients.erase(position);
                b.count = static_cast<LONG>(b.clients.size());
            }
        }
        if (!still_blocked) break;
        engine_dispatch_pending();
    }
    request_engine_busy = 0;
}

bool synchronous_block_any() {
    BlockedSessions& b = blocked();
    platform::CriticalSectionLock hold(b.lock);
    return !b.clients.empty();
}

bool synchronous_block_is_blocked(int32_t client_number) {
    BlockedSessions& b = blocked();
    platform::CriticalSectionLock hold(b.lock);
    return b.clients.count(client_number) != 0;
}

void synchronous_block_forget(int32_t client_number) {
    BlockedSessions& b = blocked();
    platform::CriticalSectionLock hold(b.lock);
    b.clients.erase(client_number);
    b.count = static_cast<LONG>(b.clients.size());
    if (ClientRequests* state = client_requests_find(client_number)) state->block_count = 0;
}

void SynchronousBlockRequest::Evaluate() {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, kSynchronousBlockReplySize, &block, 1) != APPFRAME_OK || !block) {
        send_exception(session->connection_index(), EXCEPTION_OUT_OF_RANGE, current_send_id(), kNoParameter);
        return;
    }
    auto* reply = static_cast<SynchronousBlockReply*>(block);
    std::memset(reply, 0, sizeof *reply);
    reply->header.id = REPLY_SYNCHRONOUS_BLOCK;
    reply->request_id = request_id;
    reply->flags = flags;
    // Copied first: the wait of the block may replace this request.
    const int32_t connection = session->connection_index();
    const uint32_t id = request_id, sent_flags = flags;
    ClientSession* const client = session;
    send_reply(connection, reply, kSynchronousBlockReplySize);
    if (sent_flags & DATA_REQUEST_FLAG_BLOCK) synchronous_block_arm(client);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection, TRACE_SENT, "SynchronousBlock: RequestID=%d  dwFlags=%x", static_cast<int>(id),
                    sent_flags);
}

void RequestSynchronousBlock(ClientSession* session, uint32_t request_id, uint32_t period, uint32_t flags,
                             uint32_t origin, uint32_t interval, uint32_t limit) {
    const uint32_t kept = (flags & ~(DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED)) | DATA_REQUEST_FLAG_BLOCK;
    request_registry(session).Add(
        new SynchronousBlockRequest(session, request_id, period, kept, origin, interval, limit));
}

void SynchronousUnblock(ClientSession* session) { synchronous_block_release(session); }

void SetSynchronousTimeout(ClientSession* session, float seconds) {
    // Not greater than 0 (a NaN neither) is refused.
    if (!(seconds > 0.0f)) {
        report_exception(EXCEPTION_OUT_OF_BOUNDS, 1);
        return;
    }
    // A block holds the whole simulator: no client may hold it longer than the cap.
    const double timeout = static_cast<double>(seconds);
    client_requests(session).timeout = timeout < kMaxSynchronousTimeout ? timeout : kMaxSynchronousTimeout;
}

}  // namespace velalink
