#include "shell/windows/window_property.hxx"

#include "appframe/windows.h"

namespace shell {
namespace {

// A global atom, added on first use and kept for the life of the process.
LPCSTR property_atom() {
    static ATOM atom = GlobalAddAtomA("SimAWind");
    return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(atom));
}

}  // namespace

void window_property_set(HWND window, AWIND* record) { SetPropA(window, property_atom(), record); }
void window_property_remove(HWND window) { RemovePropA(window, property_atom()); }
AWIND* window_property_get(HWND window) {
    return window ? static_cast<AWIND*>(GetPropA(window, property_atom())) : nullptr;
}

}  // namespace shell

APPFRAME_API AWIND* APPFRAME_CALL app_window_awind_get(HWND window) { return shell::window_property_get(window); }
