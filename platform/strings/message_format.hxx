// Message formatting with numbered inserts (%1, %2!d!, ...) by the system's formatter.
#pragma once

#include <cstdarg>

namespace platform {

// A buffer allocated by the system (at least twice the format's length), or
// null on failure; the caller frees it with LocalFree.
char* format_message_alloc(const char* format, va_list arguments);

}  // namespace platform
