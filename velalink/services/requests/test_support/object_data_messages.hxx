// The object-data family's requests as a client sends them, for the tests of this folder.
#pragma once

#include <cstring>
#include <vector>

#include "velalink/services/requests/test_support/requests_fixture.hxx"
#include "velalink/services/datadefs/data_definition.hxx"

namespace requests_test {

inline Message add_datum(uint32_t define_id, const char* name, const char* units, uint32_t type, float epsilon = 0,
                         uint32_t datum_id = velalink::kNoDatumId) {
    Message m(544, kVersion, 0xF000000C, 1);
    m.put(16, define_id).text(20, name).text(276, units).put(532, type).put(536, epsilon).put(540, datum_id);
    return m;
}
inline Message request_data(uint32_t request_id, uint32_t define_id, uint32_t object_id, uint32_t period,
                            uint32_t flags, uint32_t origin = 0, uint32_t interval = 0, uint32_t limit = 0) {
    Message m(48, kVersion, 0xF000000E, 2);
    m.put(16, request_id).put(20, define_id).put(24, object_id).put(28, period).put(32, flags);
    m.put(36, origin).put(40, interval).put(44, limit);
    return m;
}
inline Message set_data(uint32_t define_id, uint32_t object_id, uint32_t flags, uint32_t count, uint32_t unit_size,
                        const std::vector<uint8_t>& bytes) {
    Message m(36 + uint32_t(bytes.size()), kVersion, 0xF0000010, 3);
    m.put(16, define_id).put(20, object_id).put(24, flags).put(28, count).put(32, unit_size);
    if (!bytes.empty()) std::memcpy(m.bytes.data() + 36, bytes.data(), bytes.size());
    return m;
}

}  // namespace requests_test
