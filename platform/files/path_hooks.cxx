#include "platform/files/path_hooks.hxx"

#include <atomic>

#include "platform/threads/critical_section.hxx"

namespace platform {
namespace {
std::atomic<ResourceStringProc> g_resource_string{nullptr};
std::atomic<ApplicationCaptionProc> g_caption{nullptr};

CriticalSection& folder_lock() {
    static CriticalSection lock;
    return lock;
}
char g_application_folder[MAX_PATH];
}  // namespace

void set_resource_string_proc(ResourceStringProc proc) { g_resource_string.store(proc); }

DWORD path_resource_string(DWORD number, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    ResourceStringProc proc = g_resource_string.load();
    DWORD length = proc ? proc(number, buffer, size) : 0;
    if (length == 0) buffer[0] = '\0';
    return length;
}

void set_application_caption_proc(ApplicationCaptionProc proc) { g_caption.store(proc); }

const char* application_caption() {
    ApplicationCaptionProc proc = g_caption.load();
    return proc ? proc() : nullptr;
}

void set_application_folder(const char* folder) {
    CriticalSectionLock guard(folder_lock());
    lstrcpynA(g_application_folder, folder ? folder : "", MAX_PATH);
}

std::string application_folder() {
    CriticalSectionLock guard(folder_lock());
    return g_application_folder;
}

}  // namespace platform
