#include "platform/config/ini_text.hxx"

#include "appframe/strings.h"

#include <cctype>
#include <initializer_list>

namespace platform {

int ini_compare_names_multibyte(const unsigned char* a, const unsigned char* b) {
    return string_compare_ignore_case(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

IniByteClasses::IniByteClasses() {
    for (int i = 0; i < 256; ++i) {
        flags[i] = (std::isspace(i) ? kSpace : 0) | (i && IsDBCSLeadByte(static_cast<BYTE>(i)) ? kLead : 0);
    }
    for (unsigned char c : {'\0', '\r', '\n', '"', ';', '/', '='}) flags[c] = kStop;
}

}  // namespace platform
