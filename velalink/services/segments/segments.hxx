// Flight segments with their range groups and ranges, and landing triggers
// with their landings: counted, read by GUID or position through the scene
// world's scenario objects.
#pragma once

#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <windows.h>

#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::segments {

void segments_fill(SessionMethods& methods);

// A 64-bit float truncated toward zero to 32 bits: beyond the range it saturates, NaN gives 0.
int32_t truncate_to_int32(double value);

void RequestFlightSegmentCount(ClientSession* session, uint32_t request_id);
void RequestFlightSegmentDataByGUID(ClientSession* session, uint32_t request_id, GUID segment);
void RequestFlightSegmentDataByIndex(ClientSession* session, uint32_t request_id, uint32_t segment_index);
void RequestFlightSegmentRangeData(ClientSession* session, uint32_t request_id, GUID segment, int32_t range_index);
void RequestLandingTriggerCount(ClientSession* session, uint32_t request_id);
void RequestLandingTriggerLandingInfoCount(ClientSession* session, uint32_t request_id, uint32_t trigger_index);
void RequestLandingTriggerLandingInfoByIndex(ClientSession* session, uint32_t request_id, GUID trigger,
                                             uint32_t landing_index);

}  // namespace velalink::segments
