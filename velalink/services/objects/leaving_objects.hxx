// The objects of ended sessions leave the world a piece at a time (each removal
// tells the object's listeners and the world's, and lets the object go), the
// way everything ended sessions leave goes. Thermals leave the same way.
// Main thread.
#pragma once

#include <cstddef>
#include <memory>

#include "velalink/services/objects/world_object_set.hxx"

namespace velalink {

// Objects removed in one piece.
constexpr size_t kObjectsLeavingAPiece = 32;

// The ended session's set leaves: one piece now, the rest on the frames after. Client objects (not
// thermals) count towards what all clients may hold until they are gone.
void objects_leave(std::unique_ptr<ClientWorldObjectSet> set, bool client_objects = true);
// Client objects of ended sessions still in the world.
size_t objects_leaving();
// Every leaving object and thermal goes now (the flight unloads, the server stops).
void objects_leave_all();

}  // namespace velalink
