// The race messages of the mission sinks: race end (reply 25, one per racer)
// and race lap (reply 26), filled from the multiplayer session and the
// scenario module's structured scenario system.
#pragma once

#include <cstdint>

#include "modules/multiplayer.h"

namespace velalink {

class SystemEventSink;

constexpr uint32_t kRaceMessageSize = 1112;

// Reply 25 for every racer; without a multiplayer object one reply of only its first words.
void race_end_message(SystemEventSink& sink);
// Reply 26 for the racer of the player id the pointer holds (u16), when it can be filled.
void race_lap_message(SystemEventSink& sink, const void* pointer);

// Fill a zero-filled race message; false when a piece is missing. race_result_fill
// takes the racer by number (from 0), race_lap_fill the racer itself (null
// outside a multiplayer session).
bool race_result_fill(uint8_t* message, IMultiplayerSession* multiplayer, uint32_t racer_number);
bool race_lap_fill(uint8_t* message, IMultiplayerSession* multiplayer, IMultiplayerRacer* racer);

}  // namespace velalink
