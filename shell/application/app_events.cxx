// The host callbacks, application events, and the exit and abort paths.
#include <vector>

#include "appframe/memory.h"
#include "platform/platform_hooks.hxx"
#include "platform/threads/critical_section.hxx"
#include "shell/application/app_messages.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"

namespace shell {
namespace {

// Events posted with a record and not yet delivered, by id. Any thread may post.
struct PostedEvent {
    DWORD id;
    ApplicationEventRecord* record;
};
platform::CriticalSection g_posted_lock;
std::vector<PostedEvent> g_posted;
DWORD g_next_id = 0;

DWORD posted_add(ApplicationEventRecord* record) {
    platform::CriticalSectionLock lock(g_posted_lock);
    if (++g_next_id == 0) ++g_next_id;  // 0 never names an event
    g_posted.push_back({g_next_id, record});
    return g_next_id;
}

void record_free(ApplicationEventRecord* record) {
    void* block = record;
    memory_free(&block);
}

// Posts the event: a plain command without data, else a record the main window frees.
// Without a main window nothing is posted: a null window would make it a message of
// the calling thread, which no window frees.
DWORD post_event(DWORD command, DWORD parameter, DWORD source, void* data) {
    HWND window = app_state().main_window;
    if (!window) return 0;
    if (!data) {
        PostMessageA(window, WM_COMMAND, command | (source << 24), parameter);
        return 0;
    }
    void* block = nullptr;
    if (memory_alloc(0, sizeof(ApplicationEventRecord), &block, 0) != APPFRAME_OK || !block) return 0;
    auto* record = static_cast<ApplicationEventRecord*>(block);
    *record = {command, source, data};
    // The message carries an id: the receiver finds the record in the table, never at an address it was given.
    const DWORD id = posted_add(record);
    if (!PostMessageA(window, WM_SIM_EVENT, id, parameter))
        if (ApplicationEventRecord* taken = application_event_take(id)) record_free(taken);
    return 0;
}

}  // namespace

DWORD application_notify_host_ex(DWORD code, DWORD parameter, DWORD source, void* data) {
    APP_EVENT_CALLBACK callback = app_state().callbacks.event_callback;
    return callback ? callback(code, parameter, source, data) : 0;
}

ApplicationEventRecord* application_event_take(WPARAM id) {
    if (id == 0) return nullptr;
    platform::CriticalSectionLock lock(g_posted_lock);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
        if (it->id != id) continue;
        ApplicationEventRecord* record = it->record;
        g_posted.erase(it);
        return record;
    }
    return nullptr;
}

DWORD application_event_deliver(ApplicationEventRecord* record, DWORD parameter) {
    if (!record) return 0;
    const DWORD handled = application_notify_host_ex(record->command, parameter, record->source_type, record->data);
    record_free(record);
    return handled;
}

void application_events_discard() {
    std::vector<PostedEvent> left;
    {
        platform::CriticalSectionLock lock(g_posted_lock);
        left.swap(g_posted);
    }
    for (const PostedEvent& e : left) record_free(e.record);
}

void clear_frame_and_event_callbacks() {
    ApplicationState& s = app_state();
    s.callbacks.frame_callback = nullptr;
    s.callbacks.event_callback = nullptr;
    platform::set_host_event_proc(nullptr);
}

}  // namespace shell

using shell::app_state;

APPFRAME_API DWORD APPFRAME_CALL application_open(const APPOPEN* open) {
    if (!open) return 0;
    app_state().callbacks = *open;
    // The memory manager's out-of-memory event reaches the host through this point.
    platform::set_host_event_proc(open->event_callback);
    return 1;
}

APPFRAME_API DWORD APPFRAME_CALL application_close(void) { return 1; }

APPFRAME_API DWORD APPFRAME_CALL application_event(DWORD command, DWORD parameter, void* data) {
    return shell::post_event(command, parameter, 0, data);
}

APPFRAME_API DWORD APPFRAME_CALL application_event_source(DWORD command, DWORD parameter, EVENT_SOURCE_TYPE source,
                                                          void* data) {
    return shell::post_event(command, parameter, source, data);
}

APPFRAME_API DWORD APPFRAME_CALL application_event_immediate(DWORD command, DWORD parameter) {
    SendMessageA(app_state().main_window, WM_COMMAND, command, parameter);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL application_event_source_immediate(DWORD command, DWORD parameter,
                                                                    EVENT_SOURCE_TYPE source) {
    SendMessageA(app_state().main_window, WM_COMMAND, command | (static_cast<DWORD>(source) << 24), parameter);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL application_exit(DWORD flag) {
    if (flag) InterlockedExchange(&app_state().exiting, 1);
    PostMessageA(app_state().main_window, WM_COMMAND, shell::kCommandCloseRequest, flag);
    return 1;
}

APPFRAME_API DWORD APPFRAME_CALL application_abort(void) {
    shell::ApplicationState& s = app_state();
    InterlockedExchange(&s.exiting, 1);
    shell::main_window_park();
    // While start-up holds the application its failure ends the process at once;
    // the exit code says it failed.
    if (s.busy && !s.startup_complete) TerminateProcess(GetCurrentProcess(), shell::kAbortExitCode);
    SendMessageA(s.main_window, WM_CLOSE, 0, 0);
    return 1;
}

APPFRAME_API DWORD APPFRAME_CALL application_is_exiting(void) { return app_state().exiting ? 1 : 0; }
