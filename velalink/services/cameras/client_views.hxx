// The view windows each client opened with OpenView: bounded per session and
// closed when the session ends or the flight is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "modules/viewwindow.h"
#include "velalink/services/cameras/client_camera_list.hxx"

namespace velalink {

// Views a session may hold open at once.
constexpr size_t kMaxViewsPerSession = 16;
// 3D view windows open at once, the simulator's own and those of ended sessions still closing
// included: past it no client opens another (each is a window with its own back buffers).
constexpr size_t kMaxOpenViewWindows = 64;

// True when the client may open one more view (views closed since are forgotten
// first); otherwise false with exception 11.
bool client_views_room(int32_t client_number);
void client_views_add(int32_t client_number, AWIND* window);
// The window is being closed by a request: no session owns it any more.
void client_views_forget(AWIND* window);
// The ended client's views that are still open close a piece at a time (a window's end may take
// milliseconds), then its camera list goes, deleting what it holds.
void client_views_leave(int32_t client_number, std::unique_ptr<ClientCameraList> cameras);
// The views of ended clients close now, and their camera lists go (the server stops).
void client_views_leave_all();
// Closes every client's views, those of ended clients too (the flight is unloaded).
void client_views_close_all();

}  // namespace velalink
