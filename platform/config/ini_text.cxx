#include "platform/config/ini_text.hxx"

#include <mbstring.h>

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace platform {

int ini_compare_names_multibyte(const unsigned char* a, const unsigned char* b) { return _mbsicmp(a, b); }

void ini_copy_bounded(char* dest, const char* source, DWORD size) {
    static const bool multibyte = [] {
        CPINFO info{};
        return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
    }();
    if (size == 0) return;
    if (!multibyte) {
        const DWORD length = static_cast<DWORD>(strnlen(source, size - 1));
        std::memcpy(dest, source, length);
        dest[length] = '\0';
        return;
    }
    DWORD used = 0;
    while (*source) {
        DWORD step = IsDBCSLeadByte(static_cast<BYTE>(*source)) ? 2 : 1;
        if (step == 2 && !source[1]) break;  // a lead byte without its trail byte is dropped
        if (used + step > size - 1) break;
        for (DWORD i = 0; i < step; ++i) dest[used++] = *source++;
    }
    dest[used] = '\0';
}

IniByteClasses::IniByteClasses() {
    for (int i = 0; i < 256; ++i) {
        flags[i] = (std::isspace(i) ? kSpace : 0) | (i && IsDBCSLeadByte(static_cast<BYTE>(i)) ? kLead : 0);
    }
    for (unsigned char c : {'\0', '\r', '\n', '"', ';', '/', '='}) flags[c] = kStop;
}

}  // namespace platform
