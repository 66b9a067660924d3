#include "platform/strings/message_format.hxx"

#include <windows.h>

#include <cstring>

namespace platform {

char* format_message_alloc(const char* format, va_list arguments) {
    if (!format) return nullptr;
    char* buffer = nullptr;
    const DWORD minimum = static_cast<DWORD>(std::strlen(format) * 2);
    if (!FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING, format, 0, 0,
                        reinterpret_cast<char*>(&buffer), minimum, &arguments)) {
        return nullptr;
    }
    return buffer;
}

}  // namespace platform
