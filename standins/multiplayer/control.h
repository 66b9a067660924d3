// Control surface of the multiplayer stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "multiplayer".
#pragma once

#include "modules/multiplayer.h"

// A session this computer hosts, or one it joined: active at once, or, when
// pending, once StartPendingSession has run. Replaces any earlier session.
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_host_session(BOOL window_decorations, BOOL pending);
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_join_session(DWORD description_flags, BOOL pending);
// No session at all.
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_end_session(void);

// The session's kind (MULTIPLAYER_KIND_LAN at the start) and its racers, in
// order: each with a name, the id of its player and that player's number
// (MULTIPLAYER_NO_PLAYER: none). Racers stay until cleared, whatever the session.
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_set_kind(DWORD kind);
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_add_racer(const char* name, WORD player_id, DWORD player_number);
MODULE_FUNCTION void MODULE_CALL standin_multiplayer_clear_racers(void);
