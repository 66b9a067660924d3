// Text helpers of the INI reader: name comparison and the byte classes the
// line reader steps by.
#pragma once

#include <windows.h>

namespace platform {

// The multibyte-aware comparison from the first byte above ASCII on.
int ini_compare_names_multibyte(const unsigned char* a, const unsigned char* b);

// Four ASCII bytes, none of them NUL, lower-cased; 0 when the word holds a NUL
// or a byte above ASCII (which the byte loop must take).
inline DWORD ini_folded_word(const unsigned char* p) {
    DWORD w;
    __builtin_memcpy(&w, p, 4);
    if (((w - 0x01010101u) & ~w & 0x80808080u) || (w & 0x80808080u)) return 0;
    const DWORD at_least_a = (w + 0x3F3F3F3Fu) & 0x80808080u;  // bytes >= 'A'
    const DWORD above_z = (w + 0x25252525u) & 0x80808080u;     // bytes > 'Z'
    return w | ((at_least_a & ~above_z) >> 2);
}

// Whether four bytes from p stay on p's page (reading them cannot fault).
inline bool ini_word_readable(const unsigned char* p) { return (reinterpret_cast<UINT_PTR>(p) & 0xFFF) <= 0xFFC; }

// Section and key names compare like the C library's multibyte-aware
// case-insensitive comparison (_mbsicmp), which lowercases characters. ASCII
// bytes are whole characters that lowercase alike in every code page, so the
// library call is needed only from the first byte above them. Equal runs of
// ASCII are passed four bytes at a time.
inline int ini_compare_names(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        if (ini_word_readable(x) && ini_word_readable(y)) {
            const DWORD wx = ini_folded_word(x), wy = ini_folded_word(y);
            if (wx && wx == wy) {
                x += 4, y += 4;
                continue;
            }
            if (wx && wy) {  // ASCII both, no NUL: the first differing byte decides
                const int shift = __builtin_ctz(wx ^ wy) & ~7;
                return ((wx >> shift) & 0xFF) < ((wy >> shift) & 0xFF) ? -1 : 1;
            }
        }
        unsigned lx = *x, ly = *y;
        if ((lx | ly) & 0x80) return ini_compare_names_multibyte(x, y);
        lx += (lx - 'A' < 26u) << 5;
        ly += (ly - 'A' < 26u) << 5;
        if (lx != ly) return lx < ly ? -1 : 1;
        if (!lx) return 0;
        ++x, ++y;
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
