#include "velalink/services/segments/segments.hxx"

#include <cmath>
#include <cstring>

#include "modules/graphics3d.h"
#include "velalink/services/scenario/scenario_access.hxx"
#include "velalink/services/scenario/scenario_replies.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::segments {

using scenario::Held;
using scenario::query;
using scenario::refuse;
using scenario::ReplyBlock;
using scenario::Walk;
using scenario::world_or_refuse;

namespace {

constexpr uint32_t kSegmentSize = 56, kRangeSize = 836, kLandingCountSize = 36, kLandingSize = 60;
constexpr uint32_t kTextField = 260;
constexpr uint32_t kGuidIndex = 2, kItemIndex = 3;

void fill_segment(ReplyBlock& reply, IScenarioFlightSegment* segment) {
    GUID second{};
    segment->GetSecondGuid(&second);
    reply.put(32, second);
    const uint32_t groups = segment->RangeGroupCount();
    uint32_t ranges = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        Held<IScenarioRangeGroup> group(segment->RangeGroup(g));
        if (group) ranges += group->RangeCount();  // a group not yielded counts 0
    }
    reply.put(48, groups);
    reply.put(52, ranges);
}

// The range at a global index over the segment's groups, with its group; false when none holds it.
bool range_at(IScenarioFlightSegment* segment, int32_t index, Held<IScenarioRangeGroup>& group,
              Held<IScenarioRange>& range) {
    if (index < 0) return false;
    uint32_t first = 0;
    const uint32_t wanted = static_cast<uint32_t>(index), groups = segment->RangeGroupCount();
    for (uint32_t g = 0; g < groups; ++g) {
        group.reset(segment->RangeGroup(g));
        const uint32_t count = group ? group->RangeCount() : 0;
        if (wanted - first < count) {
            range.reset(group->Range(wanted - first));
            return static_cast<bool>(range);
        }
        first += count;
    }
    return false;
}

// Walks the scenario instances that are landing triggers (is-a test) in order.
// With require_query, only those that answer QueryInterface for the trigger;
// visit returns true to stop.
template <typename Visit>
void walk_landing_triggers(IWorld* world, bool require_query, Visit visit) {
    Walk walk(world, IID_ScenarioInstance);
    for (IUnknown* item = walk.first(); item; item = walk.next()) {
        Held<IScenarioInstance> instance;
        if (!query(item, IID_ScenarioInstance, instance) || !instance->IsA(IID_ScenarioLandingTrigger)) continue;
        Held<IScenarioLandingTrigger> trigger;
        if (!query(item, IID_ScenarioLandingTrigger, trigger) && require_query) continue;
        if (visit(instance.get(), trigger.get())) return;
    }
}

}  // namespace

int32_t truncate_to_int32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void RequestFlightSegmentCount(ClientSession* session, uint32_t request_id) {
    scenario::send_count(session, request_id, scenario::COUNT_FLIGHT_SEGMENTS, IID_ScenarioFlightSegment);
}

void RequestFlightSegmentDataByGUID(ClientSession* session, uint32_t request_id, GUID id) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(kSegmentSize, REPLY_FLIGHT_SEGMENT);
    if (!reply) return;
    reply.put(12, request_id);
    reply.put(16, id);
    Held<IScenarioFlightSegment> segment;
    if (!scenario::object_of(world, id, IID_ScenarioFlightSegment, segment))
        return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kGuidIndex);
    fill_segment(reply, segment.get());
    reply.send(session->connection_index());
}

void RequestFlightSegmentDataByIndex(ClientSession* session, uint32_t request_id, uint32_t index) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(kSegmentSize, REPLY_FLIGHT_SEGMENT);
    if (!reply) return;
    reply.put(12, request_id);
    Held<IScenarioFlightSegment> segment;
    GUID id{};
    if (!scenario::object_at(world, IID_ScenarioFlightSegment, index, segment, &id))
        return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kGuidIndex);
    reply.put(16, id);
    fill_segment(reply, segment.get());
    reply.send(session->connection_index());
}

void RequestFlightSegmentRangeData(ClientSession* session, uint32_t request_id, GUID id, int32_t range_index) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    ReplyBlock reply(kRangeSize, REPLY_FLIGHT_SEGMENT_RANGE);
    if (!reply) return;
    Held<IScenarioInstance> instance(world->FindInstance(id));
    Held<IScenarioFlightSegment> segment;
    if (!instance || !query(instance.get(), IID_ScenarioFlightSegment, segment))
        return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kGuidIndex);
    Held<IScenarioRangeGroup> group;
    Held<IScenarioRange> range;
    if (!range_at(segment.get(), range_index, group, range))
        return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kItemIndex);
    GUID instance_id{};
    instance->GetInstanceGuid(&instance_id);
    float vector[3] = {};
    range->Vector(vector);
    reply.put(12, request_id);
    reply.put(16, static_cast<uint32_t>(range->R1()));
    reply.put(20, truncate_to_int32(range->R2()));
    reply.put(24, truncate_to_int32(range->R3()));
    reply.put(28, instance_id);
    for (int i = 0; i < 3; ++i) reply.put(44 + 4 * i, truncate_to_int32(vector[i]));
    reply.text(56, kTextField, range->Text());
    reply.text(316, kTextField, group->RG1());
    reply.text(576, kTextField, group->RG2());
    reply.send(session->connection_index());
}

void RequestLandingTriggerCount(ClientSession* session, uint32_t request_id) {
    IWorld* world = world_or_refuse(session);
    if (!world) return;
    uint32_t count = 0;
    walk_landing_triggers(world, false, [&](IScenarioInstance*, IScenarioLandingTrigger*) {
        ++count;
        return false;
    });
    scenario::send_count_reply(session, request_id, scenario::COUNT_LANDING_TRIGGERS, count);
}

void RequestLandingTriggerLandingInfoCount(ClientSession* session, uint32_t request_id, uint32_t trigger_index) {
    IWorld* world = scenedb_get_world();
    ReplyBlock reply(kLandingCountSize, REPLY_LANDING_TRIGGER_COUNT);
    if (!world || !reply) return refuse(session, EXCEPTION_ERROR, kNoParameter);
    bool found = false;
    uint32_t position = 0;
    walk_landing_triggers(world, true, [&](IScenarioInstance* instance, IScenarioLandingTrigger* trigger) {
        if (position++ != trigger_index) return false;
        GUID id{};
        instance->GetInstanceGuid(&id);
        reply.put(16, id);
        reply.put(32, static_cast<uint32_t>(trigger->LandingCount()));
        found = true;
        return true;
    });
    if (!found) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kGuidIndex);
    reply.put(12, request_id);
    reply.send(session->connection_index());
}

void RequestLandingTriggerLandingInfoByIndex(ClientSession* session, uint32_t request_id, GUID trigger_id,
                                             uint32_t landing_index) {
    IWorld* world = scenedb_get_world();
    ReplyBlock reply(kLandingSize, REPLY_LANDING_INFO);
    if (!world || !reply) return refuse(session, EXCEPTION_ERROR, kNoParameter);
    enum { none, no_landing, answered } outcome = none;
    walk_landing_triggers(world, true, [&](IScenarioInstance* instance, IScenarioLandingTrigger* trigger) {
        GUID id{};
        instance->GetInstanceGuid(&id);
        if (std::memcmp(&id, &trigger_id, sizeof id) != 0) return false;
        BYTE record[SCENARIO_LANDING_RECORD_SIZE] = {};
        DWORD value = 0;
        if (!trigger->Landing(landing_index, record, &value)) {
            outcome = no_landing;
            return true;
        }
        reply.put(32, static_cast<uint32_t>(value));
        reply.put(36, record);
        outcome = answered;
        return true;
    });
    if (outcome == none) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kGuidIndex);
    if (outcome == no_landing) return refuse(session, EXCEPTION_UNRECOGNIZED_ID, kItemIndex);
    reply.put(12, request_id);
    reply.put(16, trigger_id);
    reply.send(session->connection_index());
}

void segments_fill(SessionMethods& methods) {
    methods.RequestFlightSegmentCount = RequestFlightSegmentCount;
    methods.RequestFlightSegmentDataByGUID = RequestFlightSegmentDataByGUID;
    methods.RequestFlightSegmentDataByIndex = RequestFlightSegmentDataByIndex;
    methods.RequestFlightSegmentRangeData = RequestFlightSegmentRangeData;
    methods.RequestLandingTriggerCount = RequestLandingTriggerCount;
    methods.RequestLandingTriggerLandingInfoCount = RequestLandingTriggerLandingInfoCount;
    methods.RequestLandingTriggerLandingInfoByIndex = RequestLandingTriggerLandingInfoByIndex;
}

namespace {
const ServiceRegistrar g_registrar({"segments", segments_fill, nullptr, nullptr});
}  // namespace

}  // namespace velalink::segments
