#include "velalink/services/requests/ground_info_request.hxx"

#include <cmath>
#include <cstring>

#include "appframe/application.h"
#include "appframe/memory.h"
#include "modules/graphics3d.h"
#include "modules/utility.h"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerMetreNorth = 1.5705214855349278e-07;
constexpr double kEquatorRadius = 6378134.344407706;
constexpr double kMetresPerRadianNorth = 6367311.808277457;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kFeetPerMetre = 3.280839895013123;

enum LatLonFormat : uint32_t { LATLON_RADIANS = 0, LATLON_DEGREES = 1, LATLON_METRES = 2 };
enum AltitudeFormat : uint32_t { ALTITUDE_METRES = 0, ALTITUDE_FEET = 1 };

struct GroundInfoHeader {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t point_count;
    uint32_t flags;
    uint32_t failure;
};
static_assert(sizeof(GroundInfoHeader) == kGroundInfoHeaderSize);

#pragma pack(push, 4)
struct GroundPoint {
    uint32_t found;
    double latitude;
    double longitude;
    double elevation;
    double surface[3];  // SURFACE_INFO bytes 16-39
    uint32_t surface_type;   // bytes 8-11
    uint32_t surface_flags;  // bytes 12-15
    uint32_t detail[2];      // bytes 88-95
};
#pragma pack(pop)
static_assert(sizeof(GroundPoint) == kGroundInfoPointSize);

// The module may fill more than the fields named here: the point takes bytes up to 95.
union SurfaceBytes {
    SURFACE_INFO info;
    uint8_t bytes[96];
};
static_assert(sizeof(SURFACE_INFO) <= 96);

// A grid the main thread must not sample. A zero dimension is refused too: it
// passes the product check, and its other dimension would then run the row loop
// up to 2^32 times with nothing to show. Each dimension is checked before the
// product, which then cannot wrap; an accepted grid has at most 100 points and rows.
bool grid_out_of_bounds(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kGroundInfoMaxPoints || height > kGroundInfoMaxPoints) return true;
    return width * height > kGroundInfoMaxPoints;
}

void normalize(CLatLonAlt& position) {
    position.NormalizeLatitude();
    position.NormalizeLongitude();
}

}  // namespace

void GroundInfoRequest::Evaluate() {
    if (grid_out_of_bounds(grid_width, grid_height)) {
        send_exception(connection, EXCEPTION_OUT_OF_BOUNDS, current_send_id(), kNoParameter);
        return;
    }
    CLatLonAlt c1, c2, position;
    double mean_latitude = 0;
    if (!around_object) {
        switch (lat_lon_format) {
            case LATLON_RADIANS:
                c1 = CLatLonAlt(minimum_latitude, minimum_longitude, 0);
                c2 = CLatLonAlt(maximum_latitude, maximum_longitude, 0);
                break;
            case LATLON_DEGREES:
                c1 = CLatLonAlt(minimum_latitude * kRadiansPerDegree, minimum_longitude * kRadiansPerDegree, 0);
                c2 = CLatLonAlt(maximum_latitude * kRadiansPerDegree, maximum_longitude * kRadiansPerDegree, 0);
                break;
            case LATLON_METRES: {
                const double m = (minimum_latitude + maximum_latitude) * 0.5 * kRadiansPerMetreNorth;
                const double per_metre_east = 1.0 / (std::cos(m) * kEquatorRadius);
                c1 = CLatLonAlt(minimum_latitude * kRadiansPerMetreNorth, minimum_longitude * per_metre_east, 0);
                c2 = CLatLonAlt(maximum_latitude * kRadiansPerMetreNorth, maximum_longitude * per_metre_east, 0);
                mean_latitude = m;
                break;
            }
        }
        normalize(c1);
        normalize(c2);
        const double altitude_scale =
            altitude_format == ALTITUDE_METRES ? 1.0 : altitude_format == ALTITUDE_FEET ? kMetresPerFoot : 0.0;
        c1.alt = minimum_altitude * altitude_scale;
        c2.alt = maximum_altitude * altitude_scale;
    } else {
        IAircraftContainer* container = ContainerByIdGet(object_id);
        if (!container || !container->GetSimObject()) {
            send_exception(connection, EXCEPTION_UNRECOGNIZED_ID, current_send_id(), 3);
            return;
        }
        LATLONALT now{};
        container->GetPosition(&now);
        position.Set(now);
        if ((flags & 1) && position.lat == last_latitude && position.lon == last_longitude &&
            position.alt == last_altitude)
            return;
        CLatLonAlt offset;
        bool known = true;
        switch (lat_lon_format) {
            case LATLON_RADIANS:
                offset = CLatLonAlt(latitude_offset, longitude_offset, 0);
                break;
            case LATLON_DEGREES:
                offset = CLatLonAlt(latitude_offset * kRadiansPerDegree, longitude_offset * kRadiansPerDegree, 0);
                break;
            case LATLON_METRES:
                offset = CLatLonAlt(latitude_offset * kRadiansPerMetreNorth,
                                    longitude_offset / (std::cos(position.lat) * kEquatorRadius), 0);
                mean_latitude = position.lat;
                break;
            default:
                known = false;
        }
        if (known) {
            normalize(offset);
            c1 = position - offset;
            c2 = position;
            c2 += offset;
        } else {
            c1 = c2 = position;
        }
        c2.alt += altitude_format == ALTITUDE_FEET ? altitude_offset * kMetresPerFoot : altitude_offset;
    }

    const uint32_t points = grid_width * grid_height;
    const uint32_t size = kGroundInfoHeaderSize + kGroundInfoPointSize * points;
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size, &block, 1) != APPFRAME_OK || !block) {
        send_exception(connection, EXCEPTION_OUT_OF_RANGE, current_send_id(), kNoParameter);
        return;
    }
    auto* reply = static_cast<uint8_t*>(block);
    std::memset(reply, 0, size);
    GroundInfoHeader header{};
    header.header.id = REPLY_GROUND_INFO;
    header.request_id = request_id;
    header.grid_width = grid_width;
    header.grid_height = grid_height;
    header.point_count = points;
    header.flags = flags;

    CLatLonAlt current = c1;
    if (points > 1) current.alt = c2.alt;
    double east_step = 0, north_step = 0;
    if (grid_width > 1 || grid_height > 1) {
        const XYZF64 span = (c2 - c1).GetVector((c1.lat + c2.lat) * 0.5);
        if (grid_width > 1) east_step = span.x / double(grid_width - 1);
        if (grid_height > 1) north_step = span.z / double(grid_height - 1);
    }
    DWORD surface_flags = 0x1F0000;
    if (source_flags & 0x10000) surface_flags += 1;
    if (source_flags & 0x20000) surface_flags += 8;
    if (source_flags & 0x40000) surface_flags += 0x8000;

    for (uint32_t row = 0; row < grid_height; ++row) {
        current.lon = c1.lon;
        current.NormalizeLongitude();
        for (uint32_t column = 0; column < grid_width; ++column) {
            const LATLONALT sample = current.GetLatLonAlt48();
            SurfaceBytes surface;
            std::memset(&surface, 0, sizeof surface);
            GroundPoint point{};
            if (get_surface_info(&sample, &surface.info, surface_flags)) {
                const uint8_t* bytes = surface.bytes;
                point.found = 1;
                switch (lat_lon_format) {
                    case LATLON_RADIANS:
                        point.latitude = current.lat;
                        point.longitude = current.lon;
                        break;
                    case LATLON_DEGREES:
                        point.latitude = current.lat * kDegreesPerRadian;
                        point.longitude = current.lon * kDegreesPerRadian;
                        break;
                    case LATLON_METRES:
                        point.latitude = current.lat * kMetresPerRadianNorth;
                        point.longitude = current.lon * kEquatorRadius * std::cos(mean_latitude);
                        break;
                }
                point.elevation = altitude_format == ALTITUDE_METRES ? surface.info.elevation
                                  : altitude_format == ALTITUDE_FEET ? surface.info.elevation * kFeetPerMetre
                                                                     : 0.0;
                std::memcpy(point.surface, bytes + 16, 24);
                std::memcpy(&point.surface_type, bytes + 8, 4);
                std::memcpy(&point.surface_flags, bytes + 12, 4);
                std::memcpy(point.detail, bytes + 88, 8);
            } else {
                header.failure = 1;
            }
            std::memcpy(reply + kGroundInfoHeaderSize + kGroundInfoPointSize * (row * grid_width + column), &point,
                        sizeof point);
            if (mean_latitude == 0) {
                current.LonAddMeters(east_step);
            } else {
                current.lon += east_step / (std::cos(mean_latitude) * kEquatorRadius);
                current.NormalizeLongitude();
            }
        }
        current.LatAddMeters(north_step);
    }
    std::memcpy(reply, &header, sizeof header);
    if (around_object && !header.failure) {
        last_latitude = position.lat;
        last_longitude = position.lon;
        last_altitude = position.alt;
    }

    ClientSession* const client = session;
    const uint32_t id = request_id, object = object_id, width = grid_width, height = grid_height;
    const bool block_after = (flags & DATA_REQUEST_FLAG_BLOCK) != 0;
    send_reply(connection, reply, size);
    if (block_after) synchronous_block_arm(client);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection, TRACE_SENT, "GroundInfo: RequestID=%d  ObjectID=%d  GridWidth=%d  GridHeight=%d",
                    int(id), int(object), int(width), int(height));
}

void RequestGroundInfo(ClientSession* session, uint32_t request_id, double minimum_latitude,
                       double minimum_longitude, double minimum_altitude, double maximum_latitude,
                       double maximum_longitude, double maximum_altitude, uint32_t grid_width, uint32_t grid_height,
                       uint32_t lat_lon_format, uint32_t altitude_format, uint32_t source_flags) {
    if (application_is_exiting()) return;
    if (grid_out_of_bounds(grid_width, grid_height)) {
        report_exception(EXCEPTION_OUT_OF_BOUNDS, kNoParameter);
        return;
    }
    auto* request = new GroundInfoRequest(session, request_id, PERIOD_ONCE, 0, 0, 0, 0);
    request->minimum_latitude = minimum_latitude;
    request->minimum_longitude = minimum_longitude;
    request->minimum_altitude = minimum_altitude;
    request->maximum_latitude = maximum_latitude;
    request->maximum_longitude = maximum_longitude;
    request->maximum_altitude = maximum_altitude;
    request->grid_width = grid_width;
    request->grid_height = grid_height;
    request->lat_lon_format = lat_lon_format;
    request->altitude_format = altitude_format;
    request->source_flags = source_flags;
    request_registry(session).Add(request);
}

void RequestGroundInfoOnSimObject(ClientSession* session, uint32_t request_id, uint32_t object_id,
                                  double latitude_offset, double longitude_offset, double altitude_offset,
                                  uint32_t grid_width, uint32_t grid_height, uint32_t lat_lon_format,
                                  uint32_t altitude_format, uint32_t source_flags, uint32_t period, uint32_t flags,
                                  uint32_t origin, uint32_t interval, uint32_t limit) {
    if (grid_out_of_bounds(grid_width, grid_height)) {
        report_exception(EXCEPTION_OUT_OF_BOUNDS, kNoParameter);
        return;
    }
    auto* request = new GroundInfoRequest(session, request_id, period, flags, origin, interval, limit);
    request->around_object = 1;
    request->object_id = object_id == 0 ? UserContainerIdGet() : object_id;
    request->latitude_offset = latitude_offset;
    request->longitude_offset = longitude_offset;
    request->altitude_offset = altitude_offset;
    request->grid_width = grid_width;
    request->grid_height = grid_height;
    request->lat_lon_format = lat_lon_format;
    request->altitude_format = altitude_format;
    request->source_flags = source_flags;
    request->Evaluate();
    request_registry(session).Add(request);
}

}  // namespace velalink
