// The client-data requests the end-to-end tests send, built byte by byte.
#pragma once

#include <cstdint>
#include <string>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {

inline vlwire::Bytes map_client_data_name(Session& s, uint32_t client_data_id, const std::string& name) {
    return vlwire::RequestBuilder(0xF0000037, s.next()).text(name, 256).u32(client_data_id).finish();
}
inline vlwire::Bytes create_client_data(Session& s, uint32_t client_data_id, uint32_t size, uint32_t flags = 0) {
    return vlwire::RequestBuilder(0xF0000038, s.next()).u32(client_data_id).u32(size).u32(flags).finish();
}
// A piece of size bytes (or a type code below 0) at offset (0xFFFFFFFF: after the last one).
inline vlwire::Bytes add_client_data_piece(Session& s, uint32_t define_id, uint32_t offset, int32_t size_or_code) {
    return vlwire::RequestBuilder(0xF0000039, s.next())
        .u32(define_id).u32(offset).u32(uint32_t(size_or_code)).f32(0).u32(0xFFFFFFFF).finish();
}
inline vlwire::Bytes request_client_data(Session& s, uint32_t client_data_id, uint32_t request_id,
                                         uint32_t define_id, uint32_t period, uint32_t flags = 0,
                                         uint32_t limit = 0) {
    return vlwire::RequestBuilder(0xF000003B, s.next())
        .u32(client_data_id).u32(request_id).u32(define_id).u32(period).u32(flags).u32(0).u32(0).u32(limit).finish();
}
// Writes two 32-bit values in the fixed layout.
inline vlwire::Bytes set_client_data_pair(Session& s, uint32_t client_data_id, uint32_t define_id, int32_t first,
                                          int32_t second) {
    const int32_t data[2] = {first, second};
    return vlwire::RequestBuilder(0xF000003C, s.next())
        .u32(client_data_id).u32(define_id).u32(0).u32(0).u32(sizeof data).raw(data, sizeof data).finish();
}

}  // namespace e2e
