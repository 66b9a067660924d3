#include <cstring>

#include "platform/files/path_hooks.hxx"
#include "platform/files/paths.hxx"
#include "platform/resources/message_box.hxx"

namespace platform {

[[noreturn]] void fatal_file_error(DWORD message, const char* detail) {
    constexpr DWORD kTextSize = 1024;
    static char text[kTextSize + MAX_PATH + 2];  // static: the process is failing, keep the stack small
    path_resource_string(message, text, kTextSize + 1);
    if (detail) {
        std::strcat(text, "\n");
        std::strncat(text, detail, sizeof text - std::strlen(text) - 1);
    }
    show_message_box(nullptr, text, application_caption(), MB_OK);
    ExitProcess(1);
}

}  // namespace platform
