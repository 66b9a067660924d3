#include "velalink/transport/server/client_versions.hxx"

namespace velalink {

const ClientVersionRow kClientVersions[kClientVersionCount] = {
    {21, kTagVLX, 3, 0, 0, 0, 0},
    // The older generations' builds, newest first.
    {4, kTagKVR, 1, 4, 0, 0, 0},
    {3, kTagKVR, 1, 3, 1, 0, 0},
    {3, kTagKVR, 1, 3, 0, 0, 0},
    {2, kTagKVR, 1, 2, 1, 0, 1},
    {2, kTagKVR, 1, 2, 0, 0, 1},
    {4, kTagJNB, 2, 0, 0, 0, 0},
    {5, kTagVLX, 1, 0, 20, 0, 0},
    {6, kTagVLX, 1, 0, 20, 1, 0},
    {7, kTagVLX, 1, 0, 21, 0, 0},
    {8, kTagVLX, 1, 1, 0, 0, 0},
    {9, kTagVLX, 1, 2, 0, 0, 0},
    {10, kTagVLX, 1, 3, 0, 0, 0},
    {11, kTagVLX, 1, 4, 0, 0, 0},
    {12, kTagVLX, 1, 5, 0, 0, 0},
    {13, kTagVLX, 1, 6, 0, 0, 0},
    {14, kTagVLX, 1, 7, 0, 0, 0},
    {15, kTagVLX, 2, 0, 0, 0, 0},
    {16, kTagVLX, 2, 1, 0, 0, 0},
    {17, kTagVLX, 2, 2, 0, 0, 0},
    {18, kTagVLX, 2, 3, 0, 0, 0},
    {19, kTagVLX, 2, 4, 0, 0, 0},
    {20, kTagVLX, 2, 5, 0, 0, 0},
};

const ClientVersionRow* client_version_find(uint32_t protocol, uint32_t tag, uint32_t major, uint32_t minor,
                                            uint32_t build_major, uint32_t build_minor) {
    for (const ClientVersionRow& row : kClientVersions)
        if (row.protocol == protocol && row.tag == tag && row.major == major && row.minor == minor &&
            row.build_major == build_major && row.build_minor == build_minor)
            return &row;
    return nullptr;
}

}  // namespace velalink
