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

// Kinds of a multiplayer session.
#define MULTIPLAYER_KIND_LAN 0
#define MULTIPLAYER_KIND_INTERNET 1
// A racer's player number when it has no player.
#define MULTIPLAYER_NO_PLAYER 0xFFFF

#ifdef __cplusplus
// A racer of the session; it lives as long as the session keeps it. Slot order is fixed.
struct IMultiplayerRacer {
    virtual const char* GetName() = 0;
    // The number of the racer's player, MULTIPLAYER_NO_PLAYER without one.
    virtual DWORD GetPlayerNumber() = 0;
};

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
    // MULTIPLAYER_KIND_LAN or MULTIPLAYER_KIND_INTERNET.
    virtual DWORD GetSessionKind() = 0;
    virtual DWORD GetRacerCount() = 0;
    // The racer by number from 0, or null.
    virtual IMultiplayerRacer* GetRacer(DWORD index) = 0;
    // The first of the racers of a player id, or null.
    virtual IMultiplayerRacer* GetFirstRacerOfPlayer(WORD player_id) = 0;
};
#else
typedef struct IMultiplayerSession IMultiplayerSession;
#endif

MODULE_FUNCTION void MODULE_CALL multiplayer_module_init(void);
MODULE_FUNCTION void MODULE_CALL multiplayer_module_deinit(void);
// The session object while the module is initialised, else null.
MODULE_FUNCTION IMultiplayerSession* MODULE_CALL MultiplayerGet(void);
