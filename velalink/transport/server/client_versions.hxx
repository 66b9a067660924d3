// The client builds the server accepts: an Open must match one row in its
// protocol version, product tag and four version words.
#pragma once

#include <cstdint>

namespace velalink {

constexpr uint32_t kTagVLX = 0x564C5800;  // this product's client library
constexpr uint32_t kTagKVR = 0x4B565200;  // the oldest client-library generation
constexpr uint32_t kTagJNB = 0x4A4E4200;  // an intermediate generation

struct ClientVersionRow {
    uint32_t protocol;
    uint32_t tag;
    uint32_t major, minor, build_major, build_minor;
    uint8_t flags;  // bit 0: compatibility flag
};

constexpr int kClientVersionCount = 23;
extern const ClientVersionRow kClientVersions[kClientVersionCount];

// The first row equal in all six words, or null.
const ClientVersionRow* client_version_find(uint32_t protocol, uint32_t tag, uint32_t major, uint32_t minor,
                                            uint32_t build_major, uint32_t build_minor);

}  // namespace velalink
