// The view windows each client opened with OpenView: bounded per session and
// closed when the session ends or the flight is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/viewwindow.h"

namespace velalink {

// Views a session may hold open at once.
constexpr size_t kMaxViewsPerSession = 16;

// True when the client may open one more view (views closed since are forgotten
// first); otherwise false with exception 11.
bool client_views_room(int32_t client_number);
void client_views_add(int32_t client_number, AWIND* window);
// The window is being closed by a request: no session owns it any more.
void client_views_forget(AWIND* window);
// Closes the client's views that are still open and forgets them.
void client_views_close(int32_t client_number);
// Closes every client's views (the flight is unloaded).
void client_views_close_all();

}  // namespace velalink
