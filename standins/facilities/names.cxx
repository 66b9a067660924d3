// Runway idents and parking-space names as the stand-in formats them.
#include <cstdarg>
#include <cstdio>

#include "modules/facilities.h"

namespace {

int put(char* text, int size, const char* format, ...) {
    if (!text || size <= 0) return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0) {
        text[0] = 0;
        return 0;
    }
    return n < size ? n : size - 1;
}

}  // namespace

MODULE_FUNCTION int MODULE_CALL FormatRunwayIdent(int number, int designator, char* text, int size) {
    static const char* const kDesignators[] = {"", "L", "R", "C", "W"};
    const char* d = designator >= 0 && designator < 5 ? kDesignators[designator] : "";
    return put(text, size, "%02d%s", number, d);
}

MODULE_FUNCTION int MODULE_CALL FormatParkingSpaceName(DWORD name, DWORD number, DWORD type, DWORD suffix, DWORD side,
                                                       char* text, int size) {
    static const char* const kNames[] = {"Parking", "Gate", "Ramp", "Dock"};
    const char* n = name < 4 ? kNames[name] : "Parking";
    (void)type;
    (void)side;
    if (suffix >= 1 && suffix <= 26) return put(text, size, "%s %c %lu", n, static_cast<char>('A' + suffix - 1), number);
    return put(text, size, "%s %lu", n, number);
}
