// The fixed framing of every VelaLink message: the request header a client puts
// before each request, the reply header before each server message, and the
// exception message that reports a refused request. All fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velalink {

// The first 16 bytes of every message from a client.
struct RequestHeader {
    uint32_t size;     // whole message, header included
    uint32_t version;  // the client's protocol version
    uint32_t id;       // RequestId, as protocol 2 names it
    uint32_t send_id;  // the client's running number of the message
};
static_assert(sizeof(RequestHeader) == 16);

// The first 12 bytes of every message to a client.
struct ReplyHeader {
    uint32_t size;
    uint32_t version;  // always kReplyVersionWord
    uint32_t id;       // ReplyId
};
static_assert(sizeof(ReplyHeader) == 12);

constexpr uint32_t kReplyVersionWord = 21;

// Reply 1: a request was refused.
struct ExceptionReply {
    ReplyHeader header;
    uint32_t exception;  // ExceptionCode
    uint32_t send_id;    // of the message that caused it
    uint32_t index;      // the parameter at fault: 0 header or size, 1-based field, kNoParameter
};
static_assert(sizeof(ExceptionReply) == 24);
static_assert(offsetof(ExceptionReply, exception) == 12 && offsetof(ExceptionReply, send_id) == 16 &&
              offsetof(ExceptionReply, index) == 20);

// Exception index when no single parameter is at fault.
constexpr uint32_t kNoParameter = 0xFFFFFFFF;

enum ExceptionCode : uint32_t {
    EXCEPTION_ERROR = 1,  // the operation failed or is not supported
    EXCEPTION_SIZE_MISMATCH = 2,
    EXCEPTION_UNRECOGNIZED_ID = 3,
    EXCEPTION_VERSION_MISMATCH = 5,
    EXCEPTION_TOO_MANY_GROUPS = 6,
    EXCEPTION_NAME_UNRECOGNIZED = 7,
    EXCEPTION_EVENT_NAME_UNRECOGNIZED = 8,
    EXCEPTION_EVENT_ID_DUPLICATE = 9,
    EXCEPTION_TOO_MANY_MAPS = 10,
    EXCEPTION_TOO_MANY_OBJECTS = 11,
    EXCEPTION_METAR_UNREADABLE = 14,
    EXCEPTION_NO_OBSERVATION = 15,
    EXCEPTION_STATION_NOT_CREATED = 16,
    EXCEPTION_STATION_NOT_REMOVED = 17,
    EXCEPTION_INVALID_DATA_SIZE = 19,
    EXCEPTION_OUT_OF_RANGE = 20,
    EXCEPTION_ARRAY_DATA_FOR_MANY_DATUMS = 21,
    EXCEPTION_CREATE_OBJECT_FAILED = 22,
    EXCEPTION_FLIGHT_PLAN_NOT_LOADED = 23,
    EXCEPTION_OPERATION_INVALID_FOR_OBJECT = 24,
    EXCEPTION_ILLEGAL_OPERATION = 25,
    EXCEPTION_ALREADY_SUBSCRIBED = 26,
    EXCEPTION_INVALID_ENUM = 27,
    EXCEPTION_DEFINITION_ERROR = 29,
    EXCEPTION_DATUM_ID = 30,
    EXCEPTION_OUT_OF_BOUNDS = 31,
    EXCEPTION_ALREADY_CREATED = 32,
    // 33 to 37: a parked ATC aircraft could not be created, 32 plus the traffic module's reason.
    EXCEPTION_PARKED_AIRCRAFT_FIRST = 33,
    EXCEPTION_PARKED_AIRCRAFT_LAST = 37,
    EXCEPTION_SYNCHRONOUS_TIMEOUT = 38,
};

enum ReplyId : uint32_t {
    REPLY_EXCEPTION = 1,
    REPLY_OPEN = 2,
    REPLY_QUIT = 3,
    REPLY_EVENT = 4,
    REPLY_OBJECT_ADDED_REMOVED = 5,
    REPLY_EVENT_FILENAME = 6,
    REPLY_EVENT_FRAME = 7,
    REPLY_OBJECT_DATA = 8,
    REPLY_OBJECT_DATA_BY_TYPE = 9,
    REPLY_WEATHER_OBSERVATION = 10,
    REPLY_CLOUD_STATE = 11,
    REPLY_ASSIGNED_OBJECT_ID = 12,
    REPLY_RESERVED_KEY = 13,
    REPLY_CUSTOM_ACTION = 14,
    REPLY_SYSTEM_STATE = 15,
    REPLY_CLIENT_DATA = 16,
    REPLY_EVENT_WEATHER_MODE = 17,
    REPLY_AIRPORT_LIST = 18,
    REPLY_VOR_LIST = 19,
    REPLY_NDB_LIST = 20,
    REPLY_WAYPOINT_LIST = 21,
    REPLY_MULTIPLAYER_SERVER_STARTED = 22,
    REPLY_MULTIPLAYER_CLIENT_STARTED = 23,
    REPLY_MULTIPLAYER_SESSION_ENDED = 24,
    REPLY_RACE_END = 25,
    REPLY_RACE_LAP = 26,
    REPLY_OBSERVER_DATA = 27,
    REPLY_GROUND_INFO = 28,
    REPLY_SYNCHRONOUS_BLOCK = 29,
    REPLY_EXTERNAL_SIM_CREATE = 30,
    REPLY_EXTERNAL_SIM_DESTROY = 31,
    REPLY_EXTERNAL_SIM_SIMULATE = 32,
    REPLY_EXTERNAL_SIM_LOCATION_CHANGED = 33,
    REPLY_EXTERNAL_SIM_EVENT = 34,
    REPLY_WEAPON = 35,
    REPLY_COUNTERMEASURE = 36,
    REPLY_OBJECT_DAMAGED_BY_WEAPON = 37,
    REPLY_VERSION = 38,
    REPLY_SCENERY_COMPLEXITY = 39,
    REPLY_SHADOW_FLAGS = 40,
    REPLY_TACAN_LIST = 41,
    REPLY_CAMERA_6DOF = 42,
    REPLY_CAMERA_FOV = 43,
    REPLY_CAMERA_SENSOR_MODE = 44,
    REPLY_CAMERA_WINDOW_POSITION = 45,
    REPLY_CAMERA_WINDOW_SIZE = 46,
    REPLY_COUNT = 47,
    REPLY_GOAL = 48,
    REPLY_MISSION_OBJECTIVE = 49,
    REPLY_FLIGHT_SEGMENT = 50,
    REPLY_FLIGHT_SEGMENT_RANGE = 51,
    REPLY_FLIGHT_SEGMENT_READY_FOR_GRADING = 52,
    REPLY_CHILD_GOAL = 53,
    REPLY_FLIGHT_ANALYSIS_DIAGRAMS = 54,
    REPLY_LANDING_TRIGGER_COUNT = 55,
    REPLY_LANDING_INFO = 56,
    REPLY_SESSION_DURATION = 57,
    REPLY_ATTACH_POINT_DATA = 58,
    REPLY_PLAYBACK_STATE_CHANGED = 59,
    REPLY_RECORDER_STATE_CHANGED = 60,
    REPLY_RECORDING_INFO = 61,
    REPLY_BOOKMARK_INFO = 62,
    REPLY_TRAFFIC_SETTINGS = 63,
    REPLY_TEST_ECHO = 0x10001,
};

// Request ids as clients send them (protocol 2).
constexpr uint32_t kRequestOpen = 0xF0000001;
constexpr uint32_t kRequestClose = 0xF0000002;
constexpr uint32_t kRequestTest = 0xF0000003;
constexpr uint32_t kRequestLast = 0xF00000B8;  // SetTrafficSettings
// Ids a client may send stop below this; later ones name protocol variants only.
constexpr uint32_t kRequestIdLimit = 0xF00000B9;
// A protocol step moves a variant id by this much.
constexpr uint32_t kProtocolIdStep = 185;
constexpr uint32_t kOpenSize = 296;

}  // namespace velalink
