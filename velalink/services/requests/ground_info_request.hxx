// Ground information on a grid of at most 100 points, over a box or around an
// object: reply 28.
#pragma once

#include <cstdint>

#include "modules/aircraft.h"
#include "velalink/services/requests/periodic_request.hxx"

namespace velalink {

constexpr uint32_t kGroundInfoMaxPoints = 100;
constexpr uint32_t kGroundInfoHeaderSize = 36;
constexpr uint32_t kGroundInfoPointSize = 68;

class GroundInfoRequest final : public PeriodicRequest {
public:
    using PeriodicRequest::PeriodicRequest;
    void Evaluate() override;

    uint8_t around_object = 0;
    OBJID object_id = 0;
    double latitude_offset = 0, longitude_offset = 0, altitude_offset = 0;
    double last_latitude = 0, last_longitude = 0, last_altitude = 0;
    double minimum_latitude = 0, minimum_longitude = 0, minimum_altitude = 0;
    double maximum_latitude = 0, maximum_longitude = 0, maximum_altitude = 0;
    uint32_t grid_width = 0, grid_height = 0;
    uint32_t lat_lon_format = 0;  // 0 radians, 1 degrees, 2 metres
    uint32_t altitude_format = 0;  // 0 metres, 1 feet
    uint32_t source_flags = 0;
};

// The request methods.
void RequestGroundInfo(ClientSession* session, uint32_t request_id, double minimum_latitude,
                       double minimum_longitude, double minimum_altitude, double maximum_latitude,
                       double maximum_longitude, double maximum_altitude, uint32_t grid_width, uint32_t grid_height,
                       uint32_t lat_lon_format, uint32_t altitude_format, uint32_t source_flags);
void RequestGroundInfoOnSimObject(ClientSession* session, uint32_t request_id, uint32_t object_id,
                                  double latitude_offset, double longitude_offset, double altitude_offset,
                                  uint32_t grid_width, uint32_t grid_height, uint32_t lat_lon_format,
                                  uint32_t altitude_format, uint32_t source_flags, uint32_t period, uint32_t flags,
                                  uint32_t origin, uint32_t interval, uint32_t limit);

}  // namespace velalink
