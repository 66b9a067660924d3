#include "shell/windows/window_classes.hxx"

#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

LRESULT forward(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(window, message, wparam, lparam) : DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK child_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return forward(window_hooks().child_window_proc, w, m, wp, lp);
}
LRESULT CALLBACK float_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return forward(window_hooks().float_frame_proc, w, m, wp, lp);
}
LRESULT CALLBACK dialog3d_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return forward(window_hooks().dialog3d_proc, w, m, wp, lp);
}

struct ClassInfo {
    const char* name;
    UINT style;
    WNDPROC proc;
    int brush;  // stock object
};

// Redraw on both axes, double clicks, global class; the menu frame drops a shadow.
constexpr UINT kClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
const ClassInfo kClasses[] = {
    {"QVWXCHILD", kClassStyle, child_proc, BLACK_BRUSH},
    {"QVWXFLOAT", kClassStyle, float_proc, BLACK_BRUSH},
    {"VLXMENUFLOAT", kClassStyle | CS_DROPSHADOW, float_proc, GRAY_BRUSH},
    {"QVWXDLG3D", kClassStyle, dialog3d_proc, BLACK_BRUSH},
    // The menu windows' child class: the child windows' procedure on a gray background.
    {"VLXMENUCHILD", kClassStyle, child_proc, GRAY_BRUSH},
};
ATOM g_atoms[5];

const ClassInfo& info(WindowClass which) { return kClasses[static_cast<int>(which)]; }

}  // namespace

const char* window_class_name(WindowClass which) { return info(which).name; }

ATOM window_class_register(WindowClass which, HINSTANCE instance) {
    const ClassInfo& c = info(which);
    WNDCLASSA wc{};
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(c.brush));
    wc.lpszClassName = c.name;
    const ATOM atom = RegisterClassA(&wc);
    if (atom) g_atoms[static_cast<int>(which)] = atom;
    return atom;
}

BOOL window_class_unregister(WindowClass which, HINSTANCE instance) {
    const BOOL done = UnregisterClassA(info(which).name, instance);
    if (done) g_atoms[static_cast<int>(which)] = 0;
    return done;
}

ATOM window_class_atom(WindowClass which) { return g_atoms[static_cast<int>(which)]; }

}  // namespace shell
