// Thermals a client creates: checked, made by the weather module, kept in the
// client's thermal set and removed from the world with its session or when
// the flight unloads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::weather {

// Thermals a session may hold.
constexpr size_t kMaxThermalsPerSession = 256;
// Thermals of all sessions together: the weather module works them all each frame.
constexpr size_t kMaxThermalsOfAllClients = 2048;

void thermals_fill(SessionMethods& methods);
// The world removes the client's thermals and the set is forgotten.
void thermals_session_ended(int32_t client_number);
// The flight is unloading: the world removes every client's thermals.
void thermals_flight_unloaded();

void WeatherCreateThermal(ClientSession* session, uint32_t request_id, float lat, float lon, float alt,
                          float radius, float height, float core_rate, float core_turbulence, float sink_rate,
                          float sink_turbulence, float core_size, float core_transition_size, float sink_layer_size,
                          float sink_transition_size);
void WeatherRemoveThermal(ClientSession* session, uint32_t object_id);

}  // namespace velalink::weather
