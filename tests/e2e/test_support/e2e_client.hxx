// What the end-to-end tests share: one host process (host.exe -SERVE with the
// in-process relay loaded) for the whole test program, the four channels a
// client reaches it by, and a session of bytes over one of them. Only the
// client-side wire library is used: the tests see the server as any client does.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"

namespace e2e {

enum class Channel { kIPv4, kIPv6, kPipe, kInProcess };
const char* channel_name(Channel channel);

// The running host, started on first use (and again after a test stopped it); null when it cannot start.
vlwire::HostProcess* shared_host();
// Stops the shared host; its exit code.
DWORD stop_shared_host();

// A new connection to the shared host over the channel; null when it fails (the reason in error).
std::unique_ptr<vlwire::Connection> connect(Channel channel, std::string* error);

constexpr DWORD kReplyWaitMs = 10000;

// One client's byte stream, with its running send id.
struct Session {
    std::unique_ptr<vlwire::Connection> connection;
    uint32_t send_id = 0;
    uint32_t next() { return ++send_id; }
    bool write(const vlwire::Bytes& bytes) { return connection->write(bytes); }
    // The next message with the reply id; other messages met on the way are skipped.
    std::optional<vlwire::Message> wait_for(uint32_t reply_id, DWORD timeout_ms = kReplyWaitMs);
};

// What the host answered to a request (built with the session's last send id): every message up to the echo of a
// Test sent after it. A failure of the test when the echo does not come.
std::vector<vlwire::Message> answers_to(Session& s, const vlwire::Bytes& request);
// The answer expected: none at all (exception 0), or one exception with its code and index.
struct Answer {
    uint32_t exception;
    uint32_t index;
};
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
void expect_answer(Session& s, const char* what, const vlwire::Bytes& request, Answer expected);
// A request answered with nothing whose effects come on the frames after it: on a busy machine some of them may
// come before the Test echo behind it. Those that did are returned, a failure for anything else before the echo.
std::vector<vlwire::Message> effects_before_echo(Session& s, const char* what, const vlwire::Bytes& request,
                                                 std::initializer_list<uint32_t> effects);

// A connection over the channel with its Open sent and the Open reply read; the reply is returned in open_reply.
std::optional<Session> open_session(Channel channel, vlwire::Message* open_reply, std::string* error);
// The same, a test failure (and a session without connection) when it cannot be opened.
Session open_session_or_fail(Channel channel);

}  // namespace e2e
