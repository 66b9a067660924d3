// Mission requests: actions, goals and mission objectives of the scene world,
// reached through the 3D graphics module's world by instance GUID or by position.
#pragma once

#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <windows.h>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::scenario {

void missions_fill(SessionMethods& methods);

void ExecuteMissionAction(ClientSession* session, GUID action);
void CompleteCustomMissionAction(ClientSession* session, GUID action);
void RequestGoalDataByGUID(ClientSession* session, uint32_t request_id, GUID goal);
void RequestGoalDataByIndex(ClientSession* session, uint32_t request_id, uint32_t goal_index);
void ResolveGoal(ClientSession* session, GUID goal, uint32_t resolution);
void RequestGoalCount(ClientSession* session, uint32_t request_id);
void RequestMissionObjectiveCount(ClientSession* session, uint32_t request_id);
void RequestMissionObjectiveDataByGUID(ClientSession* session, uint32_t request_id, GUID objective);
void RequestMissionObjectiveDataByIndex(ClientSession* session, uint32_t request_id, uint32_t objective_index);
void RequestChildGoalDataByIndex(ClientSession* session, uint32_t request_id, GUID parent, uint32_t goal_index);

}  // namespace velalink::scenario
