// The window classes of application windows. Start-up registers them with the
// host instance; each class forwards to the procedure filled into its
// registration point (window_hooks.hxx), or to the default procedure while the
// point is empty.
#pragma once

#include <windows.h>

namespace shell {

enum class WindowClass { Child, Float, MenuFloat, Dialog3D, MenuChild };

// QVWXCHILD, QVWXFLOAT, VLXMENUFLOAT, QVWXDLG3D, VLXMENUCHILD.
const char* window_class_name(WindowClass which);
// The class atom, or 0 on failure (kept for window_class_atom).
ATOM window_class_register(WindowClass which, HINSTANCE instance);
BOOL window_class_unregister(WindowClass which, HINSTANCE instance);
// The atom of the last registration, 0 while the class is not registered.
ATOM window_class_atom(WindowClass which);

}  // namespace shell
