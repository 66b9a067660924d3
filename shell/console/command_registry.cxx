// The registry of named command objects. A factory makes the object on its
// first use; the registry keeps that reference until the name is unregistered
// or the console shuts down. Names compare as lstrcmpiW does.
#include <iterator>
#include <map>
#include <utility>

#include "modules/utility.h"
#include "shell/console/console.hxx"

namespace shell {
namespace {

struct NameLess {
    bool operator()(const WCHAR* a, const WCHAR* b) const { return lstrcmpiW(a, b) < 0; }
};

struct RegistryEntry {
    SIMCONSOLEOBJECTFACTORY factory;
    ICommandConsoleObject* instance;
};

// Keys are owned copies of the names.
using Registry = std::map<WCHAR*, RegistryEntry, NameLess>;

Registry* g_registry = nullptr;  // from the first registration to shut-down

Registry::iterator find_name(const WCHAR* name) {
    return g_registry->find(const_cast<WCHAR*>(name));
}

void remove_entry(Registry::iterator it) {
    WCHAR* name = it->first;
    ICommandConsoleObject* instance = it->second.instance;
    g_registry->erase(it);
    if (instance) instance->Release();
    FreeStringW(&name);
}

}  // namespace

void shutdown_console_registry() {
    if (!g_registry) return;
    while (!g_registry->empty()) remove_entry(g_registry->begin());
    delete std::exchange(g_registry, nullptr);
}

}  // namespace shell

using shell::g_registry;

APPFRAME_API HRESULT APPFRAME_CALL RegisterCommandConsoleObject(const WCHAR* name, SIMCONSOLEOBJECTFACTORY factory) {
    if (!name || !*name || !factory) return E_INVALIDARG;
    if (g_registry && shell::find_name(name) != g_registry->end()) return SIM_E_CONSOLE_OBJECT_EXISTS;
    if (!g_registry) g_registry = new (std::nothrow) shell::Registry;
    if (!g_registry) return E_OUTOFMEMORY;
    WCHAR* key = nullptr;
    HRESULT status = AllocAndCopyStringW(name, &key);
    if (FAILED(status)) return status;
    g_registry->emplace(key, shell::RegistryEntry{factory, nullptr});
    return S_OK;
}

APPFRAME_API HRESULT APPFRAME_CALL UnregisterCommandConsoleObject(const WCHAR* name) {
    if (!name || !*name || !g_registry) return SIM_E_CONSOLE_OBJECT_NOT_FOUND;
    auto it = shell::find_name(name);
    if (it == g_registry->end()) return SIM_E_CONSOLE_OBJECT_NOT_FOUND;
    shell::remove_entry(it);
    return S_OK;
}

APPFRAME_API HRESULT APPFRAME_CALL GetCommandConsoleObject(const WCHAR* name, const IID* iid, void** out) {
    if (out) *out = nullptr;
    if (!g_registry || !name) return SIM_E_CONSOLE_OBJECT_NOT_FOUND;
    auto it = shell::find_name(name);
    if (it == g_registry->end()) return SIM_E_CONSOLE_OBJECT_NOT_FOUND;
    if (!out) return S_OK;
    if (!iid) return E_INVALIDARG;
    shell::RegistryEntry& entry = it->second;
    if (!entry.instance) {
        // What a failing factory leaves in its out slot is not an object: only success is kept.
        ICommandConsoleObject* made = nullptr;
        HRESULT status = entry.factory(&IID_ICommandConsoleObject, reinterpret_cast<void**>(&made));
        if (FAILED(status)) return status;
        if (!made) return SIM_E_CONSOLE_OBJECT_NOT_FOUND;
        entry.instance = made;
    }
    return entry.instance->QueryInterface(*iid, out);
}

APPFRAME_API DWORD APPFRAME_CALL GetCommandConsoleObjectCount(void) {
    return g_registry ? static_cast<DWORD>(g_registry->size()) : 0;
}

APPFRAME_API HRESULT APPFRAME_CALL GetCommandConsoleObjectInfo(DWORD index, _SIMCOMMANDCONSOLEOBJECTINFO* info) {
    if (!info || !info->name) return E_POINTER;
    if (info->capacity == 0) return E_INVALIDARG;
    if (!g_registry || index >= g_registry->size()) return S_FALSE;
    const WCHAR* name = std::next(g_registry->begin(), index)->first;
    lstrcpynW(info->name, name, static_cast<int>(info->capacity));
    return S_OK;
}
