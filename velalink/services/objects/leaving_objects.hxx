// The objects of ended sessions leave the world a piece at a time: a session may
// hold kMaxObjectsPerSession objects, and removing them all as it ends held the
// main thread for 6 to 35 ms (each removal tells the object's listeners and the
// world's, and lets the object go). One piece goes as the session ends, the
// rest on the frames after it, each frame taking pieces while one session's
// share of a frame interval allows (one piece at least). Thermals
// leave the same way. Main thread.
#pragma once

#include <cstddef>
#include <memory>

#include "velalink/services/objects/world_object_set.hxx"

namespace velalink {

// Objects removed between two readings of the clock.
constexpr size_t kObjectsLeavingAPiece = 32;

// The ended session's set leaves: one piece now, the rest on the frames after. Client objects (not
// thermals) count towards what all clients may hold until they are gone.
void objects_leave(std::unique_ptr<ClientWorldObjectSet> set, bool client_objects = true);
// Client objects of ended sessions still in the world.
size_t objects_leaving();
// Every leaving object goes now (the flight unloads, the server stops).
void objects_leave_all();

}  // namespace velalink
