// The window classes registered at start-up, and those unregistered at shut-down.
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"
#include "shell/windows/window_classes.hxx"

namespace shell {
namespace {

constexpr DWORD kMessageMainClass = 0xF002;
constexpr DWORD kMessageOtherClass = 0xF005;
constexpr WORD kIconResource = 101;

LRESULT forward(WNDPROC proc, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return proc ? proc(w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}
LRESULT CALLBACK main_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return forward(application_seams().main_window.window_proc, w, m, wp, lp);
}
LRESULT CALLBACK shadow_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return forward(application_seams().shadow_window_proc, w, m, wp, lp);
}

constexpr UINT kGlobalClass = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;

ATOM register_own(const char* name, UINT style, WNDPROC proc, int brush, HICON icon) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = app_state().host_instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

}  // namespace

bool register_window_classes() {
    HINSTANCE instance = app_state().host_instance;
    if (!register_own("QVWXMAIN", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, main_proc, BLACK_BRUSH,
                      LoadIconA(instance, MAKEINTRESOURCEA(kIconResource)))) {
        host_message(kMessageMainClass);
        return false;
    }
    // In table order: child, float, menu child, menu float, shadow, 3D dialog.
    ATOM dialog = 0;
    const bool registered = window_class_register(WindowClass::Child, instance) &&
                            window_class_register(WindowClass::Float, instance) &&
                            window_class_register(WindowClass::MenuChild, instance) &&
                            window_class_register(WindowClass::MenuFloat, instance) &&
                            register_own("QVWXSHADOW", kGlobalClass, shadow_proc, BLACK_BRUSH, nullptr) &&
                            (dialog = window_class_register(WindowClass::Dialog3D, instance)) != 0;
    if (!registered) {
        host_message(kMessageOtherClass);
        return false;
    }
    app_state().dialog_class_atom = dialog;
    return true;
}

// The float frame and menu classes stay registered.
void unregister_window_classes() {
    HINSTANCE instance = app_state().host_instance;
    UnregisterClassA("QVWXMAIN", instance);
    window_class_unregister(WindowClass::Child, instance);
    UnregisterClassA("QVWXSHADOW", instance);
    window_class_unregister(WindowClass::Dialog3D, instance);
    app_state().dialog_class_atom = 0;
}

}  // namespace shell
