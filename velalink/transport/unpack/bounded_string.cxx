#include "velalink/transport/unpack/bounded_string.hxx"

#include <cstring>

namespace velalink {

HRESULT bounded_string_length(const char* field, uint32_t bound, uint32_t* length) {
    const void* nul = bound ? std::memchr(field, 0, bound) : nullptr;
    const uint32_t found = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - field) : 0;
    if (length) *length = found;
    return nul ? S_OK : E_INVALIDARG;
}

}  // namespace velalink
