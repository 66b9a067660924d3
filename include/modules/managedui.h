// The managed user-interface module as the library calls it. A module of its
// own (stand-in: standins/managedui/); the library imports it.
#pragma once

#include "modules/module_api.h"

// Set-up and tear-down of the managed user interface, and its tie to the main window.
MODULE_FUNCTION void MODULE_CALL InitializeManagedUI(void);
MODULE_FUNCTION void MODULE_CALL DeinitializeManagedUI(void);
MODULE_FUNCTION void MODULE_CALL SetManagedUIWindow(void);
MODULE_FUNCTION void MODULE_CALL UnsetManagedUIWindow(void);
// Runs the scenario start-up dialog modally (the library passes 1).
MODULE_FUNCTION void MODULE_CALL OpenScenarioStartupDialog(int flag);
// Opens the multiplayer dialog (the library passes 0).
MODULE_FUNCTION void MODULE_CALL OpenMultiplayerDialog(int flag);
// The active window of the managed user interface, or null.
MODULE_FUNCTION HWND MODULE_CALL GetVLXActiveWindow(BOOL flag);
// Generates the flight analysis diagrams; their completion is announced as a system event.
MODULE_FUNCTION void MODULE_CALL GenerateFlightAnalysisDiagrams(void);

// The menu billboard: a title, a prompt and item texts (UTF-16) from which the
// user picks one entry; the callback gets the entry's selection value and the
// context, on the main thread. Null texts with count 0 remove the billboard.
// 0 or 1 on success, anything else a failure.
typedef int(__stdcall* MENU_BILLBOARD_CALLBACK)(DWORD selection, void* context);
MODULE_FUNCTION DWORD MODULE_CALL VelaLinkMenuBillboardSet(const wchar_t* title, const wchar_t* prompt, DWORD count,
                                                           const wchar_t* const* items,
                                                           MENU_BILLBOARD_CALLBACK callback, void* context);
