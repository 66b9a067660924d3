#include "velalink/services/scenario/missions.hxx"

#include "modules/graphics3d.h"
#include "modules/scenario.h"
#include "velalink/services/scenario/scenario_access.hxx"
#include "velalink/services/scenario/scenario_replies.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::scenario {

namespace {

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);
constexpr uint32_t kCountSize = 24, kGoalSize = 832, kObjectiveSize = 328, kChildGoalSize = 48;
constexpr uint32_t kTextField = 260;

void action(ClientSession* session, HRESULT result) {
    if (result == kNotFound)
        refuse(session, EXCEPTION_UNRECOGNIZED_ID, 1);
    else if (FAILED(result))
        refuse(session, EXCEPTION_ERROR, kNoParameter);
}

void fill_goal(ReplyBlock& reply, IScenarioGoal* goal) {
    reply.put(32, goal->G3());
    reply.put(36, goal->G2());
    reply.put(40, goal->G4());
    reply.put(44, goal->G1());
    reply.put(48, goal->G5());
    reply.text(52, kTextField, goal->T1());
    reply.text(312, kTextField, goal->T3());
    reply.text(572, kTextField, goal->T2());
}

void fill_objective(ReplyBlock& reply, IScenarioMissionObjective* objective) {
    reply.put(32, objective->O8());
    reply.put(36, objective->O2());
    reply.put(40, objective->O1());
    reply.put(44, objective->O3());
    reply.put(48, objective->O4());
    reply.put(52, objective->O5());
    reply.put(56, objective->O6());
    reply.put(60, objective->O7());
    reply.put(64, objective->O9());
    reply.text(68, kTextField, objective->Text());
}

template <typename T>
void data_by_guid(ClientSession* session, uint32_t request_id, const GUID& id, REFIID kind, uint32_t size,
                  uint32_t reply_id, void (*fill)(ReplyBlock&, T*)) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(size, reply_id);
    if (!reply) return;
    reply.put(12, request_id);
    reply.put(16, id);
    Held<T> object;
    if (!object_of(world, id, kind, object)) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 2);
    fill(reply, object.get());
    reply.send(session->connection_index());
}

template <typename T>
void data_by_index(ClientSession* session, uint32_t request_id, uint32_t index, REFIID kind, uint32_t size,
                   uint32_t reply_id, void (*fill)(ReplyBlock&, T*)) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(size, reply_id);
    if (!reply) return;
    reply.put(12, request_id);
    Held<T> object;
    GUID id{};
    if (!object_at(world, kind, index, object, &id)) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 2);
    reply.put(16, id);
    fill(reply, object.get());
    reply.send(session->connection_index());
}

}  // namespace

void send_count_reply(ClientSession* session, uint32_t request_id, CountKind kind, uint32_t count) {
    ReplyBlock reply(kCountSize, REPLY_COUNT);
    if (!reply) return;
    reply.put(12, request_id);
    reply.put(16, static_cast<uint32_t>(kind));
    reply.put(20, count);
    reply.send(session->connection_index());
}

void send_count(ClientSession* session, uint32_t request_id, CountKind kind, REFIID iid) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    send_count_reply(session, request_id, kind, count_of(world, iid));
}

void ExecuteMissionAction(ClientSession* session, GUID id) { action(session, ExecuteScenarioAction(id)); }

void CompleteCustomMissionAction(ClientSession* session, GUID id) { action(session, CompleteCustomAction(id)); }

void ResolveGoal(ClientSession* session, GUID id, uint32_t resolution) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    Held<IScenarioGoal> goal;
    if (!object_of(world, id, IID_ScenarioGoal, goal)) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 1);
    goal->Resolve(resolution);
}

void RequestGoalCount(ClientSession* session, uint32_t request_id) {
    send_count(session, request_id, COUNT_GOALS, IID_ScenarioGoal);
}

void RequestMissionObjectiveCount(ClientSession* session, uint32_t request_id) {
    send_count(session, request_id, COUNT_MISSION_OBJECTIVES, IID_ScenarioMissionObjective);
}

void RequestGoalDataByGUID(ClientSession* session, uint32_t request_id, GUID id) {
    data_by_guid<IScenarioGoal>(session, request_id, id, IID_ScenarioGoal, kGoalSize, REPLY_GOAL, fill_goal);
}

void RequestGoalDataByIndex(ClientSession* session, uint32_t request_id, uint32_t index) {
    data_by_index<IScenarioGoal>(session, request_id, index, IID_ScenarioGoal, kGoalSize, REPLY_GOAL, fill_goal);
}

void RequestMissionObjectiveDataByGUID(ClientSession* session, uint32_t request_id, GUID id) {
    data_by_guid<IScenarioMissionObjective>(session, request_id, id, IID_ScenarioMissionObjective, kObjectiveSize,
                                            REPLY_MISSION_OBJECTIVE, fill_objective);
}

void RequestMissionObjectiveDataByIndex(ClientSession* session, uint32_t request_id, uint32_t index) {
    data_by_index<IScenarioMissionObjective>(session, request_id, index, IID_ScenarioMissionObjective,
                                             kObjectiveSize, REPLY_MISSION_OBJECTIVE, fill_objective);
}

void RequestChildGoalDataByIndex(ClientSession* session, uint32_t request_id, GUID parent, uint32_t goal_index) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(kChildGoalSize, REPLY_CHILD_GOAL);
    if (!reply) return;
    reply.put(12, request_id);
    Held<IScenarioInstance> instance(world->FindInstance(parent));
    if (!instance) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 2);
    Held<IUnknown> child;
    Held<IScenarioMissionObjective> objective;
    Held<IScenarioGoal> goal;
    // An objective's own child list comes first, even when it is also a goal.
    if (query(instance.get(), IID_ScenarioMissionObjective, objective))
        child.reset(objective->ChildGoal(goal_index));
    else if (query(instance.get(), IID_ScenarioGoal, goal))
        child.reset(goal->ChildGoal(goal_index));
    else
        return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 2);
    Held<IScenarioInstance> child_instance;
    if (!query(child.get(), IID_ScenarioInstance, child_instance)) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, 3);
    GUID child_id{};
    child_instance->GetInstanceGuid(&child_id);
    reply.put(16, child_id);
    reply.put(32, parent);
    reply.send(session->connection_index());
}

void missions_fill(SessionMethods& methods) {
    methods.ExecuteMissionAction = ExecuteMissionAction;
    methods.CompleteCustomMissionAction = CompleteCustomMissionAction;
    methods.RequestGoalDataByGUID = RequestGoalDataByGUID;
    methods.RequestGoalDataByIndex = RequestGoalDataByIndex;
    methods.ResolveGoal = ResolveGoal;
    methods.RequestGoalCount = RequestGoalCount;
    methods.RequestMissionObjectiveCount = RequestMissionObjectiveCount;
    methods.RequestMissionObjectiveDataByGUID = RequestMissionObjectiveDataByGUID;
    methods.RequestMissionObjectiveDataByIndex = RequestMissionObjectiveDataByIndex;
    methods.RequestChildGoalDataByIndex = RequestChildGoalDataByIndex;
}

}  // namespace velalink::scenario
