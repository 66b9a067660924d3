#include "clients/wire/wire_messages.hxx"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vlwire {

namespace {

void put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char line[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

}  // namespace

RequestBuilder::RequestBuilder(uint32_t id, uint32_t send_id, uint32_t version) {
    u32(0).u32(version).u32(id).u32(send_id);
}

RequestBuilder& RequestBuilder::u32(uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    put32(bytes_, bytes_.size() - 4, value);
    return *this;
}

RequestBuilder& RequestBuilder::f32(float value) { return raw(&value, sizeof value); }
RequestBuilder& RequestBuilder::f64(double value) { return raw(&value, sizeof value); }

RequestBuilder& RequestBuilder::text(const std::string& value, size_t width) {
    const size_t at = bytes_.size();
    bytes_.resize(at + width, 0);
    if (width) std::memcpy(&bytes_[at], value.data(), value.size() < width ? value.size() : width - 1);
    return *this;
}

RequestBuilder& RequestBuilder::raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

Bytes RequestBuilder::finish() const {
    Bytes out = bytes_;
    put32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

Bytes open_request(uint32_t send_id, const std::string& application_name, const ClientVersion& v) {
    return RequestBuilder(kOpen, send_id, v.protocol)
        .text(application_name, 256)
        .u32(0)  // reserved
        .u32(v.product_tag)
        .u32(v.major)
        .u32(v.minor)
        .u32(v.build_major)
        .u32(v.build_minor)
        .finish();
}

Bytes close_request(uint32_t send_id) { return RequestBuilder(kClose, send_id).finish(); }

Bytes test_request(uint32_t send_id, uint32_t type) { return RequestBuilder(kTest, send_id).u32(type).finish(); }

Bytes add_to_data_definition(uint32_t send_id, uint32_t define_id, const std::string& datum_name,
                             const std::string& units_name, uint32_t datum_type, float epsilon, uint32_t datum_id) {
    return RequestBuilder(kAddToDataDefinition, send_id)
        .u32(define_id)
        .text(datum_name, 256)
        .text(units_name, 256)
        .u32(datum_type)
        .f32(epsilon)
        .u32(datum_id)
        .finish();
}

Bytes clear_data_definition(uint32_t send_id, uint32_t define_id) {
    return RequestBuilder(kClearDataDefinition, send_id).u32(define_id).finish();
}

Bytes request_data_on_sim_object(uint32_t send_id, uint32_t request_id, uint32_t define_id, uint32_t object_id,
                                 uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit) {
    return RequestBuilder(kRequestDataOnSimObject, send_id)
        .u32(request_id)
        .u32(define_id)
        .u32(object_id)
        .u32(period)
        .u32(flags)
        .u32(origin)
        .u32(interval)
        .u32(limit)
        .finish();
}

Bytes subscribe_to_system_event(uint32_t send_id, uint32_t event_id, const std::string& system_event_name) {
    return RequestBuilder(kSubscribeToSystemEvent, send_id).u32(event_id).text(system_event_name, 256).finish();
}

Bytes unsubscribe_from_system_event(uint32_t send_id, uint32_t event_id) {
    return RequestBuilder(kUnsubscribeFromSystemEvent, send_id).u32(event_id).finish();
}

Bytes map_client_event_to_sim_event(uint32_t send_id, uint32_t event_id, const std::string& event_name) {
    return RequestBuilder(kMapClientEventToSimEvent, send_id).u32(event_id).text(event_name, 256).finish();
}

Bytes add_client_event_to_notification_group(uint32_t send_id, uint32_t group_id, uint32_t event_id,
                                             uint32_t maskable) {
    return RequestBuilder(kAddClientEventToNotificationGroup, send_id).u32(group_id).u32(event_id).u32(maskable).finish();
}

Bytes set_notification_group_priority(uint32_t send_id, uint32_t group_id, uint32_t priority) {
    return RequestBuilder(kSetNotificationGroupPriority, send_id).u32(group_id).u32(priority).finish();
}

Bytes transmit_client_event(uint32_t send_id, uint32_t object_id, uint32_t event_id, uint32_t data, uint32_t group_id,
                            uint32_t flags) {
    return RequestBuilder(kTransmitClientEvent, send_id)
        .u32(object_id)
        .u32(event_id)
        .u32(data)
        .u32(group_id)
        .u32(flags)
        .finish();
}

uint32_t Message::u32(size_t offset) const {
    if (offset + 4 > bytes_.size()) return 0;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[offset + i];
    return value;
}

uint64_t Message::u64(size_t offset) const {
    return offset + 8 > bytes_.size() ? 0 : (uint64_t(u32(offset + 4)) << 32) | u32(offset);
}

float Message::f32(size_t offset) const {
    float value = 0;
    if (offset + 4 <= bytes_.size()) std::memcpy(&value, &bytes_[offset], 4);
    return value;
}

double Message::f64(size_t offset) const {
    double value = 0;
    if (offset + 8 <= bytes_.size()) std::memcpy(&value, &bytes_[offset], 8);
    return value;
}

std::string Message::text(size_t offset, size_t width) const {
    if (offset >= bytes_.size()) return {};
    const size_t end = offset + width < bytes_.size() ? offset + width : bytes_.size();
    const auto* first = reinterpret_cast<const char*>(&bytes_[offset]);
    return std::string(first, strnlen(first, end - offset));
}

void Framer::push(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (start_ > 0 && start_ == buffer_.size()) buffer_.clear(), start_ = 0;
    buffer_.insert(buffer_.end(), p, p + size);
}

std::optional<Message> Framer::next() {
    if (faulted_ || buffered() < 4) return std::nullopt;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | buffer_[start_ + i];
    if (n < 4 || n > limit_) {
        faulted_ = true;
        return std::nullopt;
    }
    if (buffered() < n) return std::nullopt;
    Bytes message(buffer_.begin() + start_, buffer_.begin() + start_ + n);
    start_ += n;
    if (start_ > 65536) buffer_.erase(buffer_.begin(), buffer_.begin() + start_), start_ = 0;
    return Message(std::move(message));
}

std::string reply_name(uint32_t id) {
    switch (id) {
        case kReplyException: return "Exception";
        case kReplyOpen: return "Open";
        case kReplyQuit: return "Quit";
        case kReplyEvent: return "Event";
        case 7: return "Frame event";
        case kReplyObjectData: return "Object data";
        case kReplyTestEcho: return "Test echo";
    }
    return format("Reply %u", id);
}

std::string describe(const Message& m) {
    std::string line = format("%s (id %u, %u bytes)", reply_name(m.id()).c_str(), m.id(), m.size());
    switch (m.id()) {
        case kReplyException:
            return line + format(": exception %u, send id %u, index %d", m.u32(12), m.u32(16), int(m.u32(20)));
        case kReplyOpen:
            return line + format(": server \"%s\" %u.%u.%u.%u, interface %u.%u.%u.%u, generation %u",
                                 m.text(12, 256).c_str(), m.u32(268), m.u32(272), m.u32(276), m.u32(280), m.u32(284),
                                 m.u32(288), m.u32(292), m.u32(296), m.u32(300));
        case kReplyEvent:
            return line + format(": group %d, event %u, data %u, flags 0x%X", int(m.u32(12)), m.u32(16), m.u32(20),
                                 m.u32(24));
        case kReplyObjectData: {
            line += format(": request %u, object %u, define %u, flags 0x%X, entry %u of %u, %u datums", m.u32(12),
                           m.u32(16), m.u32(20), m.u32(24), m.u32(28), m.u32(32), m.u32(36));
            return line;
        }
        case kReplyTestEcho:
            return line + format(": type %u, received at %llu, answered at %llu", m.u32(28),
                                 static_cast<unsigned long long>(m.u64(32)), static_cast<unsigned long long>(m.u64(40)));
    }
    return line;
}

}  // namespace vlwire
