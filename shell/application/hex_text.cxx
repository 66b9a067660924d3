// Bytes as upper-case hexadecimal text and back.
#include "appframe/application.h"

namespace {

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL ascii_to_blob(const char* text, BYTE* buffer, int count) {
    for (int i = 0; i < count; ++i) {
        const int high = nibble(text[2 * i]);
        if (high < 0) return APPFRAME_FAIL;
        const int low = nibble(text[2 * i + 1]);
        if (low < 0) return APPFRAME_FAIL;
        buffer[i] = static_cast<BYTE>(high << 4 | low);
    }
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL blob_to_ascii(const BYTE* bytes, int count, char* buffer) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *buffer++ = kDigits[bytes[i] >> 4];
        *buffer++ = kDigits[bytes[i] & 15];
    }
    *buffer = '\0';
    return APPFRAME_OK;
}
