// Flights, flight plans and recordings: client file names prepared for the
// scenario and recording modules, the checks that keep the simulator in a state
// where the work is allowed, and the two recording information replies.
#pragma once

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::scenario {

void flights_fill(SessionMethods& methods);

using unpack::StringArg;
void FlightLoad(ClientSession* session, StringArg name);
void FlightPlanLoad(ClientSession* session, StringArg name);
void FlightSaveProto2(ClientSession* session, StringArg name, StringArg description, uint32_t flags);
void FlightSaveProto3(ClientSession* session, StringArg name, StringArg description, uint32_t flags);
void FlightSave(ClientSession* session, StringArg name, StringArg title, StringArg description, uint32_t flags);
void PlaybackRecording(ClientSession* session, StringArg name, int32_t bookmark_index, double end_seconds);
void StartRecorder(ClientSession* session);
void StopRecorderAndSaveRecording(ClientSession* session, StringArg title, StringArg description,
                                  uint32_t prompt_user);
void RequestRecordingInfo(ClientSession* session, uint32_t request_id, StringArg name);
void RequestBookmarkInfo(ClientSession* session, uint32_t request_id, StringArg name, uint32_t bookmark_index);

}  // namespace velalink::scenario
