#include "shell/windows/test_support/window_fixture.hxx"

#include "shell/windows/awind_data.hxx"
#include "shell/windows/back_buffer_table.hxx"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_property.hxx"

namespace window_test {
namespace {

std::vector<Received> g_received;
HWND g_main = nullptr;
// What the child procedure keeps in the block's object slot: only its presence counts here.
shell::ChildWindow* const kObject = reinterpret_cast<shell::ChildWindow*>(&g_main);

void note(HWND window, UINT message, LPARAM lparam) {
    if (message >= WM_USER || message == WM_MOUSEWHEEL || message == WM_NCCREATE) g_received.push_back({window, message, lparam});
}

LRESULT CALLBACK child_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    note(window, message, lparam);
    if (message == WM_NCCREATE) {
        auto* record = static_cast<AWIND*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
        shell::data_of(record)->child = window;
        shell::data_of(record)->object = kObject;
        shell::window_property_set(window, record);
    } else if (message == WM_NCDESTROY) {
        shell::window_property_remove(window);
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    note(window, message, lparam);
    if (message == WM_CREATE)
        shell::window_property_set(window,
                                   static_cast<AWIND*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
    else if (message == WM_DESTROY)
        shell::window_property_remove(window);
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    note(window, message, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND main_window() { return g_main; }

void register_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    for (auto which : {shell::WindowClass::Child, shell::WindowClass::Float, shell::WindowClass::MenuFloat,
                       shell::WindowClass::Dialog3D})
        shell::window_class_register(which, GetModuleHandleA(nullptr));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WindowTestMain";
    RegisterClassA(&wc);
}

}  // namespace

void WindowFixture::SetUp() {
    register_classes();
    standin_graphics2d_reset();
    standin_viewwindow_reset();
    g_received.clear();
    shell::WindowHooks& hooks = shell::window_hooks();
    hooks = shell::WindowHooks{};
    hooks.main_window = main_window;
    hooks.child_window_proc = child_proc;
    hooks.float_frame_proc = frame_proc;
    hooks.dialog3d_proc = dialog_proc;
    use_devices({RECT{0, 0, 1024, 768}});
}

void WindowFixture::TearDown() {
    for (auto& r : records_)
        if (r->private_data) app_window_close(r.get());
    records_.clear();
    standin_viewwindow_reset();
    standin_graphics2d_reset();
    if (main_) DestroyWindow(main_);
    g_main = main_ = nullptr;
    shell::window_hooks() = shell::WindowHooks{};
}

void WindowFixture::use_devices(const std::vector<RECT>& monitors) {
    standin_graphics2d_reset();
    if (main_) DestroyWindow(main_);
    RECT span{};
    std::vector<STANDIN_G2D_DEVICE> devices;
    for (const RECT& m : monitors) {
        UnionRect(&span, &span, &m);
        STANDIN_G2D_DEVICE d{m, 32, ""};
        snprintf(d.name, sizeof d.name, "Test Adapter.%u", static_cast<unsigned>(devices.size()));
        devices.push_back(d);
    }
    standin_graphics2d_script_devices(devices.data(), static_cast<int>(devices.size()));
    g_main = main_ = CreateWindowExA(0, "WindowTestMain", "main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                     span.right, span.bottom, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(main_);
    ASSERT_TRUE(standin_graphics2d_create_manager(main_));
    standin_log_clear();
}

AWIND* WindowFixture::record(DWORD layer, DWORD flags, const char* title) {
    records_.push_back(std::make_unique<AWIND>());
    AWIND* r = records_.back().get();
    r->title = title;
    r->layer = layer;
    r->flags = flags;
    return r;
}

AWIND* WindowFixture::open_on_device(int device, int x, int y, int w, int h, DWORD layer, DWORD flags,
                                     const char* title) {
    AWIND* r = record(layer, flags, title);
    r->rect = {x, y, w, h};
    r->buffer.width = static_cast<DWORD>(w);
    r->buffer.height = static_cast<DWORD>(h);
    EXPECT_EQ(0, app_window_open(r));
    if (!r->private_data) return r;
    // Docking (the restyle) puts the child window into its device window.
    HWND child = shell::data_of(r)->child;
    SetParent(child, device_window(device));
    MoveWindow(child, x, y, w, h, FALSE);
    return r;
}

HWND WindowFixture::device_window(int device) { return device_state(device).window; }

STANDIN_G2D_DEVICE_STATE WindowFixture::device_state(int device) {
    STANDIN_G2D_DEVICE_STATE state{};
    EXPECT_TRUE(standin_graphics2d_device_state(device, &state));
    return state;
}

void note(const std::string& text) { standin_log_append("test", text.c_str()); }

std::vector<std::string> WindowFixture::g2d_log() {
    std::vector<std::string> log;
    for (int i = 0, n = standin_log_count(); i < n; ++i) {
        char module[32], text[512];
        standin_log_module_get(i, module, sizeof module);
        standin_log_get(i, text, sizeof text);
        if (std::string(module) == "graphics2d") log.push_back(text);
        if (std::string(module) == "test") log.push_back(std::string("note ") + text);
        if (std::string(module) == "menurender" && std::string(text).rfind("DrawMenus(", 0) == 0) log.push_back(text);
    }
    return log;
}

std::vector<std::string> WindowFixture::log_of(const char* module) { return standin::shared_log_of(module); }

std::string pointer_text(const void* pointer) {
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    return text;
}

int shared_buffer_members(DWORD surface_id) {
    shell::SHAREDBUFFER* record = shell::shared_buffer_find(surface_id);
    if (!record) return -1;
    int count = 0;
    for (AWIND* member = nullptr; shell::shared_buffer_member(record, count, &member); ++count) {
    }
    return count;
}

std::vector<Received> WindowFixture::received(UINT message) const {
    std::vector<Received> found;
    for (const Received& r : g_received)
        if (r.message == message) found.push_back(r);
    return found;
}

}  // namespace window_test
