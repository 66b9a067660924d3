// TEMPORARY until the utility stand-in lands.
#include <cstdarg>
#include <cstdio>
extern "C" void __cdecl ContentErrorReportImpl(const char* format, ...) {
    va_list args; va_start(args, format); std::vprintf(format, args); va_end(args);
}
