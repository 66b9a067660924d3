// The client-side wire library of VelaLink, the project's own: what a client
// program needs to speak to the server byte by byte. This header builds
// requests (the 16-byte request header and the records of the requests a
// client most often sends), cuts a byte stream into messages by their size
// word, and reads replies field by field. wire_connection.hxx connects over
// TCP (IPv4, IPv6, by the port the server published) and over the named pipe.
//
// It uses nothing of the library: only the wire format, so that the demo
// client, the end-to-end tests, the fuzzer and the wire benchmarks see the
// server exactly as any other client does. All fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlwire {

using Bytes = std::vector<uint8_t>;

// The protocol version this client speaks, and the version word of every reply.
constexpr uint32_t kProtocolVersion = 21;
constexpr uint32_t kReplyVersionWord = 21;
constexpr uint32_t kRequestHeaderSize = 16;
constexpr uint32_t kReplyHeaderSize = 12;

// Request ids.
enum RequestId : uint32_t {
    kOpen = 0xF0000001,
    kClose = 0xF0000002,
    kTest = 0xF0000003,
    kMapClientEventToSimEvent = 0xF0000004,
    kTransmitClientEvent = 0xF0000005,
    kAddClientEventToNotificationGroup = 0xF0000007,
    kSetNotificationGroupPriority = 0xF0000009,
    kRequestNotificationGroup = 0xF000000B,
    kAddToDataDefinition = 0xF000000C,
    kClearDataDefinition = 0xF000000D,
    kRequestDataOnSimObject = 0xF000000E,
    kSubscribeToSystemEvent = 0xF0000017,
    kUnsubscribeFromSystemEvent = 0xF0000018,
};

// Reply ids of the messages these builders lead to.
enum ReplyId : uint32_t {
    kReplyException = 1,
    kReplyOpen = 2,
    kReplyQuit = 3,
    kReplyEvent = 4,
    kReplyObjectData = 8,
    kReplyTestEcho = 0x10001,
};

// Sizes of the fixed messages.
constexpr uint32_t kOpenRequestSize = 296;
constexpr uint32_t kOpenReplySize = 308;
constexpr uint32_t kExceptionReplySize = 24;
constexpr uint32_t kEventReplySize = 28;
constexpr uint32_t kTestEchoSize = 48;
constexpr uint32_t kObjectDataHeaderSize = 40;  // reply 8: the datums follow

// Data types of datums.
enum DatumType : uint32_t { kInt32 = 1, kInt64 = 2, kFloat32 = 3, kFloat64 = 4, kString8 = 5, kString256 = 9 };
// Periods of data requests.
enum Period : uint32_t { kNever = 0, kOnce = 1, kVisualFrame = 2, kSimFrame = 3, kSecond = 4 };
constexpr uint32_t kUserObject = 0;  // object id of the user's aircraft
constexpr uint32_t kNoDatumId = 0xFFFFFFFF;

// What an Open names: the client-library build the server accepts for protocol 21.
struct ClientVersion {
    uint32_t protocol = kProtocolVersion;
    uint32_t product_tag = 0x564C5800;  // "VLX" in the high three bytes
    uint32_t major = 3, minor = 0, build_major = 0, build_minor = 0;
};

// Builds one request: the header, then the record's fields in order.
class RequestBuilder {
public:
    RequestBuilder(uint32_t id, uint32_t send_id, uint32_t version = kProtocolVersion);
    RequestBuilder& u32(uint32_t value);
    RequestBuilder& f32(float value);
    RequestBuilder& f64(double value);
    // A fixed text field of width bytes: the text, cut to width - 1 bytes, zero-filled.
    RequestBuilder& text(const std::string& value, size_t width);
    RequestBuilder& raw(const void* data, size_t size);
    // The message with its size word written.
    Bytes finish() const;

private:
    Bytes bytes_;
};

Bytes open_request(uint32_t send_id, const std::string& application_name, const ClientVersion& version = {});
Bytes close_request(uint32_t send_id);
Bytes test_request(uint32_t send_id, uint32_t type);
Bytes add_to_data_definition(uint32_t send_id, uint32_t define_id, const std::string& datum_name,
                             const std::string& units_name, uint32_t datum_type, float epsilon = 0.0f,
                             uint32_t datum_id = kNoDatumId);
Bytes clear_data_definition(uint32_t send_id, uint32_t define_id);
Bytes request_data_on_sim_object(uint32_t send_id, uint32_t request_id, uint32_t define_id, uint32_t object_id,
                                 uint32_t period, uint32_t flags = 0, uint32_t origin = 0, uint32_t interval = 0,
                                 uint32_t limit = 0);
Bytes subscribe_to_system_event(uint32_t send_id, uint32_t event_id, const std::string& system_event_name);
Bytes unsubscribe_from_system_event(uint32_t send_id, uint32_t event_id);
Bytes map_client_event_to_sim_event(uint32_t send_id, uint32_t event_id, const std::string& event_name);
Bytes add_client_event_to_notification_group(uint32_t send_id, uint32_t group_id, uint32_t event_id,
                                             uint32_t maskable = 0);
Bytes set_notification_group_priority(uint32_t send_id, uint32_t group_id, uint32_t priority);
Bytes transmit_client_event(uint32_t send_id, uint32_t object_id, uint32_t event_id, uint32_t data,
                            uint32_t group_id, uint32_t flags = 0);

// One message as received: reading a field past its end gives 0 (or an empty text).
class Message {
public:
    Message() = default;
    explicit Message(Bytes bytes) : bytes_(std::move(bytes)) {}
    const Bytes& bytes() const { return bytes_; }
    uint32_t size() const { return u32(0); }
    uint32_t version() const { return u32(4); }
    uint32_t id() const { return u32(8); }
    uint32_t u32(size_t offset) const;
    uint64_t u64(size_t offset) const;
    float f32(size_t offset) const;
    double f64(size_t offset) const;
    // The NUL-terminated text of a field of width bytes.
    std::string text(size_t offset, size_t width) const;

private:
    Bytes bytes_;
};

// Cuts a byte stream into messages by their size word (the message's total
// size, the word included). A size word below 4 or above the limit is a
// framing fault: the stream cannot be read further.
class Framer {
public:
    explicit Framer(uint32_t limit = 0x100000) : limit_(limit) {}
    void push(const void* data, size_t size);
    // The next complete message, or nothing while more bytes are needed or after a fault.
    std::optional<Message> next();
    bool faulted() const { return faulted_; }
    size_t buffered() const { return buffer_.size() - start_; }

private:
    Bytes buffer_;
    size_t start_ = 0;
    uint32_t limit_;
    bool faulted_ = false;
};

// The name of a reply id ("Open", "Exception", ...), "Reply <id>" for others.
std::string reply_name(uint32_t id);
// One line that decodes a reply: its name, size and the fields of the kinds
// above (the datums of object data are shown as words; callers that know their
// definition decode them themselves).
std::string describe(const Message& reply);

}  // namespace vlwire
