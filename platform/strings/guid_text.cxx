#include "platform/strings/guid_text.hxx"

#include <cstring>

namespace platform {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Where each byte's two digits start in the 36-character form: the first three
// groups are stored least significant byte first, the last two in text order.
constexpr int kBytePositions[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

bool string_to_guid(void* guid, const char* text) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length == 38) {
        if (text[0] != '{' || text[37] != '}') return false;
        ++text;
    } else if (length != 36) {
        return false;
    }
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    auto* bytes = static_cast<unsigned char*>(guid);
    for (int i = 0; i < 16; ++i) {
        const int high = hex_digit(text[kBytePositions[i]]);
        const int low = hex_digit(text[kBytePositions[i] + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

}  // namespace platform
