// Registration points through which crash handling reaches the layers built on
// top of it (main window, chains, settings, resource strings, known folders).
// Until a layer fills its point it is absent: the filter then sends no window
// message, the snapshot refresh is not put on a chain, the error text is the
// built-in one and the attachments that need the missing piece are left out.
#pragma once

#include <windows.h>

namespace platform {

// Sent to the main window, on its own thread, before a fault is reported.
constexpr UINT WM_SIM_FATAL_EXCEPTION = 0x470;

// The main window, or null while there is none.
using MainWindowQuery = HWND (*)();
void set_main_window_query(MainWindowQuery query);
HWND crash_main_window();

// The chain functions: insert (chain, callback) and delete (chain, callback), 0 on success.
using ChainCallback = void(__stdcall*)(DWORD code, void* pointer);
using ChainInsertProc = DWORD(__stdcall*)(DWORD chain, ChainCallback callback);
using ChainDeleteProc = DWORD(__stdcall*)(DWORD chain, void* callback);
void set_chain_procs(ChainInsertProc insert, ChainDeleteProc remove);
ChainInsertProc chain_insert_proc();
ChainDeleteProc chain_delete_proc();

// Resource string lookup: (number, buffer, size in characters) to the length copied, 0 when missing.
using ResourceStringProc = DWORD(__stdcall*)(DWORD number, char* buffer, DWORD size);
void set_resource_string_proc(ResourceStringProc proc);
ResourceStringProc resource_string_proc();

// The full path of the per-user settings file, or null while it is not set.
using SettingsFileQuery = const char* (*)();
void set_settings_file_query(SettingsFileQuery query);
const char* crash_settings_file();

// The user's roaming application-data folder with the product's sub-folders,
// without a trailing backslash; false when it cannot be given.
using ProductFolderQuery = bool (*)(char* buffer, DWORD size);
void set_product_folder_query(ProductFolderQuery query);
bool crash_product_folder(char* buffer, DWORD size);

}  // namespace platform
