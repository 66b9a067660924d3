#include "platform/resources/message_box.hxx"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
std::atomic<MessageBoxHandler> g_handler{nullptr};

int log_to_file(const char* path, const MessageBoxRequest& request) {
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "[%s] %s (type 0x%X)\n", request.caption ? request.caption : "", request.text, request.type);
        std::fclose(f);
    }
    return default_message_box_answer(request.type);
}
}  // namespace

void set_message_box_handler(MessageBoxHandler handler) { g_handler.store(handler); }

int default_message_box_answer(UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    const UINT def = type & MB_DEFMASK;
    switch (buttons) {
        case MB_OKCANCEL: return def == MB_DEFBUTTON2 ? IDCANCEL : IDOK;
        case MB_YESNO: return def == MB_DEFBUTTON2 ? IDNO : IDYES;
        case MB_YESNOCANCEL: return def == MB_DEFBUTTON2 ? IDNO : def == MB_DEFBUTTON3 ? IDCANCEL : IDYES;
        case MB_RETRYCANCEL: return def == MB_DEFBUTTON2 ? IDCANCEL : IDRETRY;
        case MB_ABORTRETRYIGNORE: return def == MB_DEFBUTTON2 ? IDRETRY : def == MB_DEFBUTTON3 ? IDIGNORE : IDABORT;
        default: return IDOK;
    }
}

int show_message_box(HWND owner, const char* text, const char* caption, UINT type) {
    MessageBoxRequest request{owner, text ? text : "", caption, type};
    if (MessageBoxHandler handler = g_handler.load()) return handler(request);
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", path, sizeof path);
    if (n > 0 && n < sizeof path) return log_to_file(path, request);
    return MessageBoxA(owner, text, caption, type);
}

}  // namespace platform
