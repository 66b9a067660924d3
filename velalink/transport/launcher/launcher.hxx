// The endpoint list and the add-on launcher: the endpoints of "VelaLink.xml"
// (or the default ones), the programs of the "EXE.xml" lists, the modules of
// the "DLL.xml" lists and the built-in plug-ins, and their unloading at
// shut-down.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

constexpr DWORD kDefaultMaxClients = 64;
constexpr DWORD kMaxClientsLimit = 1000;
constexpr DWORD kMinRecvSize = 41088;
constexpr DWORD kMaxRecvSize = 65535;

// Add-on module types.
enum AddonType : DWORD {
    ADDON_TYPE_VELALINK = 0,  // start(command line) returns 0 on success
    ADDON_TYPE_PLAIN = 1,     // start()
    ADDON_TYPE_VDK = 2,       // start(development-kit object)
};
// Add-on functions are stdcall: the start functions take their one argument
// (a command-line text or an object) or none, the stop functions none.
using AddonStartWithText = int(__stdcall*)(const char* command_line);
using AddonStartPlain = void(__stdcall*)();
using AddonStartWithObject = void(__stdcall*)(void* vdk);
using AddonStop = void(__stdcall*)();

struct LoadedAddonDll {
    DWORD type;
    HMODULE module;
    FARPROC start;
    FARPROC stop;
};

// How each endpoint is started: server_start unless a test puts another function here (null restores it).
void endpoint_start_set(void (*start)(const EndpointConfig& endpoint));

// "VelaLink.xml" in the roaming folder, or the file given.
void endpoint_list_start(const char* list_path = nullptr);
void endpoint_defaults_start(int kind);  // 0 IPv4, 1 IPv6, 2 pipes

// The list of the ProgramData folder (flag set) or the roaming folder, or the file given.
void launch_exe_addons(bool verbose, bool manual, bool program_data, DWORD pause, const char* list_path = nullptr);
void load_dll_addons(bool verbose, bool manual, bool program_data, DWORD pause, const char* list_path = nullptr);
HRESULT load_addon_dll(const char* path, const char* name, DWORD type, const char* command_line, const char* start_name,
                       const char* stop_name, bool verbose, bool manual_switch, bool document_manual, bool entry_manual,
                       HWND notice, DWORD pause, int entry);
void launcher_unload_all();

// The loaded modules, in load order.
int loaded_addon_count();
const LoadedAddonDll* loaded_addon(int index);

}  // namespace velalink
