"""Numbers of the VelaLink protocol: versions, ids, codes and flags (clients/PROTOCOL.md)."""

PROTOCOL_VERSION = 21  # the newest protocol the server speaks; every request carries it
PRODUCT_TAG = 0x564C5800
CLIENT_VERSION = (3, 0, 0, 0)
REPLY_VERSION_WORD = 21

OPEN_REQUEST_ID = 0xF0000001
OPEN_SIZE = 296
REQUEST_HEADER_SIZE = 16
REPLY_HEADER_SIZE = 12
MAX_MESSAGE_SIZE = 41088  # the largest message the server's endpoints take

NO_PARAMETER = 0xFFFFFFFF  # exception index: no single field at fault
NO_GROUP = 0xFFFFFFFF  # event group id of events that come from no notification group
NO_DATUM_ID = 0xFFFFFFFF
USER_OBJECT = 0  # object id 0 names the user's aircraft

EXCEPTIONS = {
    1: "ERROR",
    2: "SIZE_MISMATCH",
    3: "UNRECOGNIZED_ID",
    5: "VERSION_MISMATCH",
    6: "TOO_MANY_GROUPS",
    7: "NAME_UNRECOGNIZED",
    8: "EVENT_NAME_UNRECOGNIZED",
    9: "EVENT_ID_DUPLICATE",
    10: "TOO_MANY_MAPS",
    11: "TOO_MANY_OBJECTS",
    14: "METAR_UNREADABLE",
    15: "NO_OBSERVATION",
    16: "STATION_NOT_CREATED",
    17: "STATION_NOT_REMOVED",
    19: "INVALID_DATA_SIZE",
    20: "OUT_OF_RANGE",
    21: "ARRAY_DATA_FOR_MANY_DATUMS",
    22: "CREATE_OBJECT_FAILED",
    23: "FLIGHT_PLAN_NOT_LOADED",
    24: "OPERATION_INVALID_FOR_OBJECT",
    25: "ILLEGAL_OPERATION",
    26: "ALREADY_SUBSCRIBED",
    27: "INVALID_ENUM",
    29: "DEFINITION_ERROR",
    30: "DATUM_ID",
    31: "OUT_OF_BOUNDS",
    32: "ALREADY_CREATED",
    33: "PARKED_AIRCRAFT_1",
    34: "PARKED_AIRCRAFT_2",
    35: "PARKED_AIRCRAFT_3",
    36: "PARKED_AIRCRAFT_4",
    37: "PARKED_AIRCRAFT_5",
    38: "SYNCHRONOUS_TIMEOUT",
}


def exception_name(code):
    return EXCEPTIONS.get(code, "EXCEPTION_%d" % code)


# Datum types of AddToDataDefinition, with the bytes a value takes (0: measured per value).
DATUM_INT32, DATUM_INT64, DATUM_FLOAT32, DATUM_FLOAT64 = 1, 2, 3, 4
DATUM_STRING8, DATUM_STRING32, DATUM_STRING64, DATUM_STRING128, DATUM_STRING256, DATUM_STRING260 = 5, 6, 7, 8, 9, 10
DATUM_STRINGV = 11
DATUM_INITPOSITION, DATUM_MARKERSTATE, DATUM_WAYPOINT, DATUM_LATLONALT, DATUM_XYZ = 12, 13, 14, 15, 16
DATUM_STRUCT24, DATUM_STRUCT80, DATUM_STRUCT12 = 17, 18, 19
DATUM_SIZES = {1: 4, 2: 8, 3: 4, 4: 8, 5: 8, 6: 32, 7: 64, 8: 128, 9: 256, 10: 260, 11: 0,
               12: 56, 13: 68, 14: 44, 15: 24, 16: 24, 17: 24, 18: 80, 19: 12}

# Periods of the data requests.
PERIOD_NEVER, PERIOD_ONCE, PERIOD_VISUAL_FRAME, PERIOD_SIM_FRAME, PERIOD_SECOND = 0, 1, 2, 3, 4
PERIOD_ON_SET = 0x10000  # client data: when the area is written

# Flags of the data requests.
FLAG_CHANGED = 0x1
FLAG_TAGGED = 0x2
FLAG_BLOCK = 0x4

# Object kinds of RequestDataOnSimObjectType and of the object-added/removed event.
OBJECT_KIND_USER, OBJECT_KIND_ALL, OBJECT_KIND_AIRPLANE, OBJECT_KIND_HELICOPTER = 0, 1, 2, 3
OBJECT_KIND_BOAT, OBJECT_KIND_GROUND, OBJECT_KIND_WEAPON = 4, 5, 6

# Facility kinds.
FACILITY_AIRPORT, FACILITY_WAYPOINT, FACILITY_NDB, FACILITY_VOR, FACILITY_TACAN = 0, 1, 2, 3, 4

# The system events a client may subscribe to, by name (case does not matter).
SYSTEM_EVENTS = (
    "6Hz", "1sec", "4sec", "Frame", "PauseFrame", "DialogFrame", "Pause", "Sim", "View", "Sound",
    "FlightLoaded", "FlightSaved", "FlightPlanActivated", "FlightPlanDeactivated", "AircraftLoaded",
    "Paused", "Unpaused", "Crashed", "CrashReset", "PositionChanged", "SimStart", "SimStop",
    "WeatherModeChanged", "MultiplayerSessionEnded", "MultiplayerServerStarted", "MultiplayerClientStarted",
    "WeaponFired", "WeaponDetonated", "CountermeasureFired", "ObjectDamagedByWeapon",
    "FlightAnalysisDiagramsGenerated", "PlaybackStateChanged", "RecorderStateChanged",
    "MissionCompleted", "CustomMissionActionExecuted", "RaceEnd", "RaceLap", "FlightSegmentReadyForGrading",
    "ObjectAdded", "ObjectRemoved",
)
