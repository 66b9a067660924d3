// AI and simulated objects of the clients: the creating and controlling
// requests, the reply that names what was created, and each client's set of
// created objects (kept here by client number).
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/sim_objects.h"
#include "velalink/services/objects/world_object_set.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

// AI and simulated objects one session may hold (attached children included).
constexpr size_t kMaxObjectsPerSession = 1000;
// Those of all sessions together: every aircraft in flight moves at every simulation frame, on the main thread,
// so what clients may make is bounded in total too.
constexpr size_t kMaxObjectsOfAllClients = 2000;

void objects_fill(SessionMethods& methods);
// True when the session, and all sessions together, may create one more object; otherwise false with exception 11.
bool object_room(ClientSession* session);
// The client's created objects leave the world (a piece at a time: leaving_objects.hxx) and are forgotten.
void objects_session_ended(int32_t client_number);
// The flight is unloading: the world removes what every client created.
void objects_flight_unloaded();
// The client's created-object set (made on first use).
ClientWorldObjectSet& created_objects(int32_t client_number);

// The AssignedObjectID reply (20 bytes) to the session's connection; nothing when it cannot be allocated.
void send_assigned_object_id(ClientSession* session, uint32_t request_id, uint32_t object_id);
// Client-created mark, the created-object set, the object id and the reply.
void finish_creation(ClientSession* session, IAircraftContainer* container, uint32_t request_id);
// A created container (holding our reference) enters the world, is placed by the 56-byte InitPos record
// with its airspeed, and ends as finish_creation does; the reference is given back.
void place_created_object(ClientSession* session, IAircraftContainer* container, const uint8_t* init_pos,
                          uint32_t request_id);

// An empty plan loaded under the name (a three-letter extension cut off); null on failure.
IATCFlightPlan* load_atc_flight_plan(const char* name, uint32_t length);
// 0xFFFFFFFE leaves the airspeed alone; 0xFFFFFFFF takes variable 918 (100 when it reads 0).
void set_airspeed(ISim* sim, uint32_t airspeed);

}  // namespace velalink
