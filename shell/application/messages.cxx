// Messages: through the host's message callback, or a box of the library's own
// shown on a thread of its own.
#include <string>

#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/message_box.hxx"
#include "shell/application/application_state.hxx"

namespace {

constexpr DWORD kMessageIcon = 101;

const char* caption() {
    const char* text = platform::application_caption();
    return text ? text : "";
}

struct BoxRequest {
    const char* text;
    UINT flags;
};

DWORD WINAPI box_thread(void* argument) {
    const BoxRequest* request = static_cast<BoxRequest*>(argument);
    const char* title = caption();
    return static_cast<DWORD>(platform::show_message_box(nullptr, request->text, *title ? title : nullptr,
                                                         request->flags));
}

}  // namespace

APPFRAME_API int APPFRAME_CALL ErrorMsgEx(DWORD id, const char* text, UINT flags) {
    host_message_callback callback = shell::app_state().message_callback;
    if (!callback) return 0;
    return callback(id, text, caption(), flags, kMessageIcon, platform::language_module());
}

APPFRAME_API int APPFRAME_CALL ErrorMsgExStr(const char* text, UINT flags) {
    BoxRequest request{text ? text : "",
                       (flags & ~(MB_SETFOREGROUND | MB_USERICON)) | MB_SETFOREGROUND | MB_TOPMOST | MB_ICONEXCLAMATION};
    HANDLE thread = CreateThread(nullptr, 0, box_thread, &request, 0, nullptr);
    if (!thread) return 0;
    WaitForSingleObject(thread, INFINITE);
    DWORD button = 0;
    GetExitCodeThread(thread, &button);
    CloseHandle(thread);
    return static_cast<int>(button);
}
