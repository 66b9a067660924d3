// Bounded copy and append: truncate, never split a double-byte character,
// terminate whenever there is a byte of room.
#include <cstring>

#include "appframe/strings.h"
#include "platform/strings/lead_bytes.hxx"

namespace platform {

char* copy_n(char* destination, const char* source, DWORD size, const LeadBytes& lead) {
    if (size == 0) return destination;
    if (!lead.any()) {
        const size_t length = strnlen(source, 0x7FFFFFFF);
        if (size > 0x7FFFFFFF || length > 0x7FFFFFFE) {
            destination[0] = '\0';
            return destination;
        }
        const size_t n = length < size - 1 ? length : size - 1;
        std::memcpy(destination, source, n);
        destination[n] = '\0';
        return destination;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const DWORD room = size - 1;
    DWORD out = 0;
    while (*s) {
        const DWORD width = lead.is_lead(*s) ? 2 : 1;
        if (width == 2 && s[1] == '\0') break;  // a lead byte without its trail byte is dropped
        if (room - out < width) break;
        for (DWORD i = 0; i < width; ++i) destination[out++] = static_cast<char>(*s++);
    }
    destination[out] = '\0';
    return destination;
}

}  // namespace platform

APPFRAME_API char* APPFRAME_CALL string_copy_n(char* destination, const char* source, DWORD size) {
    return platform::copy_n(destination, source, size, platform::LeadBytes::process());
}

APPFRAME_API char* APPFRAME_CALL string_concatenate_n(char* destination, const char* source, DWORD size) {
    const size_t length = strnlen(destination, size);
    if (length < size) string_copy_n(destination + length, source, size - static_cast<DWORD>(length));
    return destination;
}
