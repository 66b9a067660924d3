// The observers clients created. They outlive the session that made them (the
// view-window module keeps them), so they are bounded per session and for all
// clients together; at that bound the observers of ended sessions are deleted,
// oldest first, to make room for those of live sessions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/viewwindow.h"

namespace velalink {

constexpr size_t kMaxObserversPerSession = 64;
constexpr size_t kMaxClientObservers = 1024;  // of every session, those ended included

// True when the client may create one more observer (the oldest of ended sessions may go for it);
// otherwise false with exception 11.
bool client_observers_room(int32_t client_number);
void client_observers_add(int32_t client_number, DWORD observer);
// The client's observers stay, counted with those of ended sessions until room is wanted.
void client_observers_session_ended(int32_t client_number);

}  // namespace velalink
