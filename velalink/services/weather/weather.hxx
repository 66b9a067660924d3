// Weather requests: observations as METAR texts (interpolated at a position,
// at a station, at the nearest station), weather stations a client creates,
// the observation target, the weather mode and the cloud state of a region.
// The weather is the weather module's; the stations a client created are
// removed with its session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/weather.h"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::weather {

// Weather stations a session may hold.
constexpr size_t kMaxStationsPerSession = 64;
// Stations of all sessions together.
constexpr size_t kMaxStationsOfAllClients = 512;

// Sets the weather methods.
void fill(SessionMethods& methods);
// Removes the stations the client created.
void session_ended(int32_t client_number);

// Sends the observation's METAR to the session as reply 10; nothing without an
// observation or when the module gives no text.
void SendWeatherObservation(ClientSession* session, uint32_t request_id, const WEATHER_OBSERVATION* observation);

}  // namespace velalink::weather
