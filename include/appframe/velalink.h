// The VelaLink server's exports for the host: start-up of the server and the
// add-ons, loading one more add-on module, and the add-ons' trust check.
#pragma once

#include "appframe/base.h"

// What DoVerifyTrust is asked.
typedef enum DVT {
    DVT_CHECK = 0,
    DVT_PREPARE = 1,
    DVT_LAUNCH = 2,
} DVT;

// Reads the endpoint list and starts the endpoints, then starts the add-on
// programs and loads the add-on modules of their lists (none of this with the
// safe-mode switch), and announces the launch on the simulator event chain.
APPFRAME_API void APPFRAME_CALL VelaLink_LaunchAddons(void);
// Loads one module and calls its "DLLStart"; 0, or E_FAIL.
APPFRAME_API HRESULT APPFRAME_CALL VelaLink_LoadModule(const char* path);
// The add-ons' trust verification: every add-on is trusted (1); nothing is written.
APPFRAME_API int APPFRAME_CALL DoVerifyTrust(int kind, DVT what, const char* path, DWORD* flags);
// The view-window module offers each of the simulator's own messages here
// first: 1 when the server's text display took it (it is then shown, queued or
// replaced there), 0 when the intercept is off. duration: 1/18 seconds.
APPFRAME_API DWORD APPFRAME_CALL VelaLink_ShowMessageIntercept(const char* text, DWORD type, DWORD duration,
                                                               DWORD flag);
// For the modules' budgets of what a client makes: the client number of the
// session whose request the module's save is serving now, -1 outside one (the
// user's own save); and whether that session still lasts.
APPFRAME_API int APPFRAME_CALL VelaLink_SavingSession(void);
APPFRAME_API BOOL APPFRAME_CALL VelaLink_SessionLive(int client_number);
