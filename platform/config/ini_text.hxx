// Text helpers of the INI reader: name comparison and the byte classes the
// line reader steps by.
#pragma once

#include <windows.h>

namespace platform {

// The multibyte-aware comparison from the first byte above ASCII on.
int ini_compare_names_multibyte(const unsigned char* a, const unsigned char* b);

// Section and key names compare like the C library's multibyte-aware
// case-insensitive comparison (_mbsicmp), which lowercases characters. ASCII
// bytes are whole characters that lowercase alike in every code page, so the
// library call is needed only from the first byte above them. A byte at a
// time: a name's length is not known, and a read past its NUL would read
// bytes that are not the name's (a caller's name may end its buffer).
inline int ini_compare_names(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        unsigned lx = *x, ly = *y;
        if (lx == ly) {
            if (lx - 1u < 0x7Fu) continue;  // an equal ASCII byte, not the end
            return lx ? ini_compare_names_multibyte(x, y) : 0;
        }
        if ((lx | ly) & 0x80) return ini_compare_names_multibyte(x, y);
        lx += (lx - 'A' < 26u) << 5;
        ly += (ly - 'A' < 26u) << 5;
        if (lx != ly) return lx < ly ? -1 : 1;
    }
}

// Byte classes, taken once per parse so that the locale's isspace and the
// code page's lead bytes apply exactly as CharNextA and isspace would.
struct IniByteClasses {
    // kStop: the bytes the line reader acts on (NUL, CR, LF, '"', ';', '/', '=').
    enum : unsigned char { kSpace = 1, kLead = 2, kStop = 4 };
    unsigned char flags[256];

    IniByteClasses();
    unsigned char of(char c) const { return flags[static_cast<unsigned char>(c)]; }
    // The next character, as CharNextA steps: a lead byte takes its trail byte
    // with it unless that is the terminating NUL.
    const char* next(const char* p) const {
        return (flags[static_cast<unsigned char>(*p)] & kLead) && p[1] ? p + 2 : p + 1;
    }
    char* next(char* p) const { return const_cast<char*>(next(const_cast<const char*>(p))); }
};

}  // namespace platform
