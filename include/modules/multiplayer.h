// The multiplayer module as the library calls it: its entry points and the
// session object. A module of its own (stand-in: standins/multiplayer/); the
// library imports it.
#pragma once

#include "modules/module_api.h"

// Bit of MultiplayerSessionDescription::flags: the joined session shows window decorations.
#define MULTIPLAYER_SESSION_WINDOW_DECORATIONS 0x00800000u

typedef struct MultiplayerHostSettings {
    BOOL window_decorations;
} MultiplayerHostSettings;

typedef struct MultiplayerSessionDescription {
    DWORD flags;
} MultiplayerSessionDescription;

#ifdef __cplusplus
// Slot order is fixed: no virtual destructor.
struct IMultiplayerSession {
    virtual BOOL IsSessionActive() = 0;
    // Whether this computer hosts the active session.
    virtual BOOL IsHost() = 0;
    // The hosted session's settings: null unless this computer hosts an active session.
    virtual const MultiplayerHostSettings* GetHostSettings() = 0;
    // The joined session's description: null unless a joined session is active.
    virtual const MultiplayerSessionDescription* GetSessionDescription() = 0;
    // A session waiting at start-up, and its start: afterwards it is the active session.
    virtual BOOL IsSessionPending() = 0;
    virtual void StartPendingSession() = 0;
};
#else
typedef struct IMultiplayerSession IMultiplayerSession;
#endif

MODULE_FUNCTION void MODULE_CALL multiplayer_module_init(void);
MODULE_FUNCTION void MODULE_CALL multiplayer_module_deinit(void);
// The session object while the module is initialised, else null.
MODULE_FUNCTION IMultiplayerSession* MODULE_CALL MultiplayerGet(void);
