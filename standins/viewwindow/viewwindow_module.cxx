// The module's state, its window lists, full screen, view windows, panels,
// mouse rectangles and the control surface.
#include <algorithm>

#include "standins/log/control.h"
#include "standins/support/library_exports.hxx"
#include "standins/support/sim_events.hxx"
#include "standins/viewwindow/control.h"
#include "standins/viewwindow/objects.hxx"
#include "standins/viewwindow/viewwindow_state.hxx"

namespace viewwindow {

State& state() {
    static State s;
    return s;
}

standin::TextLog& call_log() {
    static standin::TextLog log;
    return log;
}

Window* find_window(const AWIND* record) {
    if (!record) return nullptr;
    for (auto& window : state().windows) {
        if (window->record == record) return window.get();
    }
    return nullptr;
}

std::string window_name(const AWIND* record) {
    if (!record) return "null";
    if (!find_window(record)) return "unknown";
    return record->title ? record->title : "";
}

namespace {

using RecordProc = DWORD(__stdcall*)(AWIND* record);

void free_window(Window& window) {
    if (window.owned) {
        delete window.record;
    } else if (window.retitled) {
        window.record->title = window.original_title;  // the record outlives the copy
    }
}

std::vector<AWIND*> windows_where(bool (*test)(const Window&, WINDOW_TYPE), WINDOW_TYPE type) {
    std::vector<AWIND*> found;
    for (auto& window : state().windows) {
        if (test(*window, type)) found.push_back(window->record);
    }
    return found;
}

DWORD hand_out(const std::vector<AWIND*>& windows, AWIND*** list, DWORD* count) {
    if (!list || !count) return 0xFFFFFFFF;
    *list = nullptr;
    *count = static_cast<DWORD>(windows.size());
    if (!windows.empty()) {
        *list = new AWIND*[windows.size()];
        std::copy(windows.begin(), windows.end(), *list);
    }
    return 0;
}

Camera* camera_of(AWIND* record) {
    Window* window = find_window(record);
    return window ? window->camera.get() : nullptr;
}

void close_window(Window& window) {
    if (window.opened) {
        if (auto close = standin::library_function<RecordProc>("app_window_close", 4)) close(window.record);
    }
}

}  // namespace

std::unique_ptr<Window> make_view(const std::string& title) {
    auto window = std::make_unique<Window>();
    window->record = new AWIND();
    window->owned = true;
    window->title = title;
    window->record->title = window->title.c_str();
    window->record->type = WINDOW_TYPE_VIEW3D;
    window->record->rect = window->record->docked_rect = AWIND_RECT{0, 0, 640, 480};
    window->camera = std::make_unique<Camera>(title);
    window->camera->window = window->record;
    window->record->view = static_cast<IViewCamera*>(window->camera.get());
    window->view_state = std::make_unique<ViewState>();
    window->view_state_record.reset(new void*[2]{nullptr, window->view_state.get()});
    window->record->view_state = window->view_state_record.get();
    return window;
}

void forget_window(const AWIND* record) {
    State& s = state();
    if (s.default_window == record) s.default_window = nullptr;
    if (s.selected == record) s.selected = nullptr;
    auto found = std::find_if(s.windows.begin(), s.windows.end(), [record](auto& w) { return w->record == record; });
    if (found == s.windows.end()) return;
    free_window(**found);
    s.windows.erase(found);
}

}  // namespace viewwindow

using namespace viewwindow;

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL viewwindow_module_init(void) {
    call_log().add("viewwindow_module_init()");
    standin_log_init("viewwindow", "viewwindow_module_init()");
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL viewwindow_module_deinit(void) {
    std::vector<AWIND*> opened;
    for (auto& window : state().windows) {
        if (window->opened) opened.push_back(window->record);
    }
    for (AWIND* record : opened) {
        close_window(*find_window(record));
        forget_window(record);
    }
    call_log().addf("viewwindow_module_deinit() closed %u", static_cast<unsigned>(opened.size()));
    standin_log_deinit("viewwindow", "viewwindow_module_deinit()");
}

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_list_get(AWIND*** list, DWORD* count, WINDOW_TYPE type) {
    return hand_out(windows_where([](const Window& w, WINDOW_TYPE t) {
                        return t == WINDOW_TYPE_ALL || w.record->type == t;
                    }, type),
                    list, count);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL window_list_free(AWIND*** list) {
    if (!list) return;
    delete[] *list;
    *list = nullptr;
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL window_get_by_name(const char* name, WINDOW_TYPE type) {
    if (!name) return nullptr;
    for (auto& window : state().windows) {
        const AWIND* record = window->record;
        if (record->type == type && record->title && lstrcmpiA(record->title, name) == 0) return window->record;
    }
    return nullptr;
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL get_default_3d_window(void) {
    State& s = state();
    if (s.default_window) return s.default_window;
    for (auto& window : s.windows) {
        if (window->record->type == WINDOW_TYPE_VIEW3D) return window->record;
    }
    return nullptr;
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL window_get_active_awind(void) {
    return state().selected ? state().selected : get_default_3d_window();
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL get_in_focus_window(void) { return window_get_active_awind(); }

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_select(AWIND* window) {
    bool known = !window || find_window(window);
    if (known) state().selected = window;
    call_log().addf("view_window_select(%s)", window_name(window).c_str());
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetFullScreen(void) { return state().full_screen; }

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL SetFullScreen(BOOL full_screen) {
    state().full_screen = full_screen != FALSE;
    call_log().addf("SetFullScreen(%d)", full_screen ? 1 : 0);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_activate_full_screen_mode(void) {
    state().full_screen_mode = true;
    call_log().add("view_window_activate_full_screen_mode()");
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_deactivate_full_screen_mode(void) {
    state().full_screen_mode = false;
    call_log().add("view_window_deactivate_full_screen_mode()");
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL GetFullScreenBackground(void) { return state().full_screen_background; }

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_refresh_full_screen_background_windows(void) {
    call_log().add("view_window_refresh_full_screen_background_windows()");
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_hide_full_screen_background_windows(void) {
    call_log().add("view_window_hide_full_screen_background_windows()");
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL view_window_is_full_screen_background(HWND window) {
    auto& windows = state().background_windows;
    return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_modify_window_style(HWND frame, BOOL full_screen) {
    bool changed = false;
    if (full_screen && IsWindow(frame)) {
        LONG style = GetWindowLongA(frame, GWL_STYLE);
        LONG plain = style & ~static_cast<LONG>(WS_CAPTION | WS_THICKFRAME);
        if (plain != style) {
            SetWindowLongA(frame, GWL_STYLE, plain);
            SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            changed = true;
        }
    }
    call_log().addf("view_window_modify_window_style(%d) %s", full_screen ? 1 : 0, changed ? "changed" : "unchanged");
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL windows_blacken(int blacken) {
    state().blackened = blacken != 0;
    call_log().addf("windows_blacken(%d)", blacken);
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL view_window_open(void) {
    auto open = standin::library_function<RecordProc>("app_window_open", 4);
    if (state().views_without_layer) {  // scripted: the view is made and listed, never opened in the layer
        auto window = make_view(standin::format("View %d", ++state().views_opened));
        AWIND* record = window->record;
        state().windows.push_back(std::move(window));
        call_log().addf("view_window_open() = %s (without the window layer)", record->title);
        return record;
    }
    if (!open) {
        call_log().add("view_window_open() = null (no window layer)");
        return nullptr;
    }
    State& s = state();
    auto window = make_view(standin::format("View %d", ++s.views_opened));
    if (open(window->record) != 0) {
        call_log().add("view_window_open() = null (refused)");
        free_window(*window);
        return nullptr;
    }
    window->opened = true;
    AWIND* record = window->record;
    s.windows.push_back(std::move(window));
    call_log().addf("view_window_open() = %s", record->title);
    return record;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL view_window_close(AWIND* record) {
    call_log().addf("view_window_close(%s)", window_name(record).c_str());
    if (Window* window = find_window(record)) {
        close_window(*window);
        forget_window(record);
    }
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL set_window_title_text(AWIND* record, const char* text) {
    call_log().addf("set_window_title_text(%s, %s)", window_name(record).c_str(), text ? text : "null");
    Window* window = find_window(record);
    if (!window || !text) return;
    if (!window->retitled) window->original_title = record->title;
    window->retitled = true;
    window->title = text;
    record->title = window->title.c_str();
    if (window->opened) {
        if (auto set_text = standin::library_function<RecordProc>("app_window_set_text", 4)) set_text(record);
    }
}

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL panel_windows_get(AWIND*** list, DWORD* count) {
    return hand_out(windows_where([](const Window& w, WINDOW_TYPE) { return w.panel; }, 0), list, count);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL toggle_panel_only_view(void) {
    Window* window = find_window(get_default_3d_window());
    if (window) window->panel_only = !window->panel_only;
    call_log().addf("toggle_panel_only_view() %s", window ? (window->panel_only ? "on" : "off") : "no view");
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL is_window_panel_only(AWIND* record) {
    Window* window = find_window(record);
    return window && window->panel_only;
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL window_titles_get(void) { return state().titles; }

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL window_axis_indicator_get(void) { return state().axis_indicator; }

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL get_num_undocked_windows(WINDOW_TYPE type) {
    return static_cast<DWORD>(windows_where(
        [](const Window& w, WINDOW_TYPE t) { return w.record->type == t && (w.record->flags & AWIND_FLAG_UNDOCKED); },
        type).size());
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL WindowVDK_RegisterMouseRect(MOUSERECT* rect, BOOL add) {
    call_log().addf("WindowVDK_RegisterMouseRect(%p, %d)", static_cast<void*>(rect), add ? 1 : 0);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL WindowVDK_MouseRectClick(MOUSERECT* rect, DWORD action) {
    call_log().addf("WindowVDK_MouseRectClick(%p, 0x%lX)", static_cast<void*>(rect), static_cast<unsigned long>(action));
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL window_set_override_objid(DWORD object_id) {
    state().override_objid = object_id;
    call_log().addf("window_set_override_objid(%lu)", static_cast<unsigned long>(object_id));
}

// Control surface.

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_log_count(void) { return call_log().count(); }

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_log_get(int index, char* buffer, int size) {
    return call_log().get(index, buffer, size);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_log_clear(void) { call_log().clear(); }

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_reset(void) {
    State& s = state();
    for (auto& window : s.windows) free_window(*window);
    s.windows.clear();
    release_observers();
    release_message_windows();
    s = State();
    call_log().clear();
}

VIEWWINDOW_FUNCTION AWIND* VIEWWINDOW_CALL standin_viewwindow_view_create(const char* title) {
    auto window = make_view(title ? title : "");
    AWIND* record = window->record;
    state().windows.push_back(std::move(window));
    return record;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_window_add(AWIND* record, BOOL panel) {
    if (!record || find_window(record)) return;
    auto window = std::make_unique<Window>();
    window->record = record;
    window->panel = panel != FALSE;
    state().windows.push_back(std::move(window));
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_window_remove(AWIND* record) { forget_window(record); }

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_default_set(AWIND* record) {
    if (!record || find_window(record)) state().default_window = record;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_camera_tests_set(AWIND* view, BOOL test1, BOOL test2,
                                                                            BOOL test3, BOOL see_through) {
    if (Camera* camera = camera_of(view)) {
        camera->tests[0] = test1, camera->tests[1] = test2, camera->tests[2] = test3;
        camera->see_through = see_through;
    }
}

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_next_view(void) {
    AWIND* active = window_get_active_awind();
    if (!camera_of(active)) active = standin_viewwindow_view_create("Main View");
    Camera* camera = camera_of(active);
    if (!camera) return -1;
    // The first two camera tests count through the four views.
    const int view = ((camera->tests[0] ? 1 : 0) + (camera->tests[1] ? 2 : 0) + 1) % 4;
    camera->tests[0] = (view & 1) != 0;
    camera->tests[1] = (view & 2) != 0;
    call_log().addf("next_view() = %d", view);
    constexpr int kChainView = 42, kViewChanged = 3;
    standin::run_chain(kChainView, kViewChanged, nullptr);
    return view;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_camera_wheel_set(AWIND* view, BOOL takes) {
    if (Camera* camera = camera_of(view)) camera->takes_wheel = takes;
}

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_post_processes(AWIND* view) {
    if (!view) return static_cast<int>(Camera::all_post_processes());
    const Camera* camera = camera_of(view);
    return camera ? static_cast<int>(camera->post_processes().size()) : -1;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_view_state_set(AWIND* view, BOOL hidden,
                                                                          BOOL snap_target) {
    Window* window = find_window(view);
    if (!window || !window->view_state) return;
    auto* answers = static_cast<ViewState*>(window->view_state.get());
    answers->hidden = hidden;
    answers->snap_target = snap_target;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_background_set(BOOL uses_background, HWND window) {
    state().full_screen_background = uses_background != FALSE;
    if (window) state().background_windows.push_back(window);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_options_set(BOOL titles, DWORD axis_indicator) {
    state().titles = titles != FALSE;
    state().axis_indicator = axis_indicator;
}

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL standin_viewwindow_full_screen_mode(void) { return state().full_screen_mode; }

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL standin_viewwindow_blackened(void) { return state().blackened; }

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL standin_viewwindow_override_objid(void) { return state().override_objid; }

VIEWWINDOW_FUNCTION DWORD VIEWWINDOW_CALL standin_viewwindow_instance_count(CGuid definition) {
    Definition* found = find_definition(definition);
    return found ? static_cast<DWORD>(found->instances.size()) : 0;
}

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_message_count(const CMessageWindow* window) {
    std::vector<Message>* texts = message_window_texts(window);
    return texts ? static_cast<int>(texts->size()) : -1;
}

VIEWWINDOW_FUNCTION int VIEWWINDOW_CALL standin_viewwindow_message_get(const CMessageWindow* window, int index,
                                                                      char* text, int size, DWORD* code,
                                                                      DWORD* duration) {
    std::vector<Message>* texts = message_window_texts(window);
    if (!texts || index < 0 || static_cast<size_t>(index) >= texts->size()) return -1;
    const Message& message = (*texts)[static_cast<size_t>(index)];
    if (code) *code = message.code;
    if (duration) *duration = message.duration;
    return standin::copy_out(message.text, text, size);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL standin_viewwindow_open_without_layer_set(BOOL without_layer) {
    state().views_without_layer = without_layer != FALSE;
}
