"""Decoding of every message the server sends into named fields (clients/PROTOCOL.md, "Replies")."""

import struct
import uuid

from .constants import exception_name

_FACILITY_POSITION = [("ident", 0, "str", 9), ("latitude", 9, "f64"), ("longitude", 17, "f64"),
                      ("altitude", 25, "f64")]
# Facility list entries: (entry size, fields within an entry).
FACILITY_ENTRIES = {
    18: (33, _FACILITY_POSITION),
    21: (37, _FACILITY_POSITION + [("kind", 33, "u32")]),
    20: (41, _FACILITY_POSITION + [("kind", 33, "u32"), ("frequency", 37, "u32")]),
    19: (77, _FACILITY_POSITION + [("w1", 33, "u32"), ("w3", 37, "u32"), ("flags", 41, "u32"), ("w4", 45, "u32"),
                                   ("second_latitude", 49, "f64"), ("second_longitude", 57, "f64"),
                                   ("second_altitude", 65, "f64"), ("w5", 73, "u32")]),
    41: (45, _FACILITY_POSITION + [("w1", 33, "u32"), ("w2", 37, "u32"), ("w3", 41, "u32")]),
}
_FACILITY_HEADER = [("request_id", 12, "u32"), ("count", 16, "u32"), ("entry_number", 20, "u32"),
                    ("out_of", 24, "u32")]

GROUND_POINT = (68, [("found", 0, "u32"), ("latitude", 4, "f64"), ("longitude", 12, "f64"),
                     ("elevation", 20, "f64"), ("surface", 28, "vec3"), ("surface_type", 52, "u32"),
                     ("surface_flags", 56, "u32"), ("detail", 60, "bytes", 8)])

_EVENT = [("group_id", 12, "u32"), ("event_id", 16, "u32")]
_OBJECT_DATA = [("request_id", 12, "u32"), ("object_id", 16, "u32"), ("define_id", 20, "u32"), ("flags", 24, "u32"),
                ("entry_number", 28, "u32"), ("out_of", 32, "u32"), ("datum_count", 36, "u32")]
_EXTSIM = [("sim", 12, "guid"), ("object_id", 28, "u32")]
_RACE = _EVENT + [("number", 24, "u32"), ("count", 28, "u32"), ("mission", 32, "guid"), ("racer_name", 48, "str", 260),
                  ("session_kind", 308, "str", 260), ("text1", 568, "str", 260), ("text2", 828, "str", 260),
                  ("time", 1088, "f64"), ("time2", 1096, "f64"), ("flag", 1104, "u32"), ("flags", 1108, "u32")]
_VERSIONS = ["application_major", "application_minor", "application_build_major", "application_build_minor",
             "interface_major", "interface_minor", "interface_build_major", "interface_build_minor"]

# Reply id: (name, fields, variable part). A field is (name, offset, kind[, width]).
REPLIES = {
    1: ("Exception", [("exception", 12, "u32"), ("send_id", 16, "u32"), ("index", 20, "u32")], None),
    2: ("Open", [("application_name", 12, "str", 256)] +
        [(n, 268 + 4 * i, "u32") for i, n in enumerate(_VERSIONS)] +
        [("generation", 300, "u32"), ("reserved", 304, "u32")], None),
    3: ("Quit", [], None),
    4: ("Event", _EVENT + [("data", 20, "u32"), ("flags", 24, "u32")], None),
    5: ("ObjectAddedRemoved", _EVENT + [("object_id", 20, "u32"), ("object_kind", 24, "u32"), ("flags", 28, "u32")],
        None),
    6: ("EventFilename", _EVENT + [("file_name", 24, "str", 260), ("flags", 284, "u32")], None),
    7: ("EventFrame", _EVENT + [("frame_rate", 24, "f32"), ("sim_rate", 28, "f32"), ("flags", 32, "u32")], None),
    8: ("ObjectData", _OBJECT_DATA, "datums"),
    9: ("ObjectDataByType", _OBJECT_DATA, "datums"),
    10: ("WeatherObservation", [("request_id", 12, "u32"), ("metar", 16, "str", 2000)], None),
    11: ("CloudState", [("request_id", 12, "u32"), ("array_size", 16, "u32"), ("grid", 20, "bytes", 4096)], None),
    12: ("AssignedObjectId", [("request_id", 12, "u32"), ("object_id", 16, "u32")], None),
    13: ("ReservedKey", [("choice", 12, "str", 30), ("key", 42, "str", 50)], None),
    14: ("CustomAction", _EVENT + [("instance", 24, "guid"), ("word", 40, "u32")], "text44"),
    15: ("SystemState", [("request_id", 12, "u32"), ("integer", 16, "u32"), ("float", 20, "f32"),
                         ("string", 24, "str", 260)], None),
    16: ("ClientData", _OBJECT_DATA, "datums"),
    17: ("EventWeatherMode", _EVENT + [("data", 20, "u32"), ("flags", 24, "u32")], None),
    18: ("AirportList", _FACILITY_HEADER, "facilities"),
    19: ("VorList", _FACILITY_HEADER, "facilities"),
    20: ("NdbList", _FACILITY_HEADER, "facilities"),
    21: ("WaypointList", _FACILITY_HEADER, "facilities"),
    22: ("EventMultiplayerServerStarted", _EVENT + [("data", 20, "u32"), ("flags", 24, "u32")], None),
    23: ("EventMultiplayerClientStarted", _EVENT + [("data", 20, "u32"), ("flags", 24, "u32")], None),
    24: ("EventMultiplayerSessionEnded", _EVENT + [("data", 20, "u32"), ("flags", 24, "u32")], None),
    25: ("EventRaceEnd", _RACE, None),
    26: ("EventRaceLap", _RACE, None),
    27: ("ObserverData", [("request_id", 12, "u32"), ("name", 16, "str", 128), ("position", 144, "vec3"),
                          ("rotation", 168, "vec3"), ("regime", 192, "u32"), ("second_flag", 196, "u32"),
                          ("focus_fixed", 200, "u32"), ("focal_length", 204, "f32"), ("horizontal_fov", 208, "f32"),
                          ("vertical_fov", 212, "f32"), ("linear_step", 216, "f32"), ("angular_step", 220, "f32")],
         None),
    28: ("GroundInfo", [("request_id", 12, "u32"), ("grid_width", 16, "u32"), ("grid_height", 20, "u32"),
                        ("point_count", 24, "u32"), ("flags", 28, "u32"), ("not_found", 32, "u32")], "points"),
    29: ("SynchronousBlock", [("request_id", 12, "u32"), ("flags", 16, "u32")], None),
    30: ("ExternalSimCreate", _EXTSIM + [("value1", 32, "u32"), ("value2", 36, "u32")], "text40"),
    31: ("ExternalSimDestroy", _EXTSIM, None),
    32: ("ExternalSimSimulate", _EXTSIM + [("value", 32, "f64"), ("value32", 40, "u32"), ("define_id", 44, "u32"),
                                           ("datum_count", 48, "u32")], "data52"),
    33: ("ExternalSimLocationChanged", _EXTSIM + [("value1", 32, "f64"), ("value2", 40, "f64"), ("value3", 48, "f64"),
                                                  ("value4", 56, "u32"), ("value5", 60, "u32")], None),
    34: ("ExternalSimEvent", _EXTSIM + [("event_id", 32, "u32"), ("data", 36, "u32")], None),
    35: ("EventWeapon", _EVENT + [("text1", 28, "str", 260), ("text2", 288, "str", 260), ("word8", 548, "u32"),
                                  ("word12", 552, "u32"), ("word16", 556, "u32"), ("value36", 560, "f64"),
                                  ("value20", 568, "f64"), ("value28", 576, "f64"), ("word44", 584, "u32"),
                                  ("flags", 588, "u32")], None),
    36: ("EventCountermeasure", _EVENT + [("text", 28, "str", 260), ("word4", 288, "u32"), ("word8", 292, "u32"),
                                          ("value28", 296, "f64"), ("value12", 304, "f64"), ("value20", 312, "f64"),
                                          ("flags", 320, "u32")], None),
    37: ("EventObjectDamagedByWeapon", _EVENT + [("word0", 28, "u32"), ("word4", 32, "u32"), ("word8", 36, "u32"),
                                                 ("flags", 40, "u32")], None),
    38: ("Version", [("request_id", 12, "u32"), ("product", 16, "u32")] +
         [(n, 20 + 4 * i, "u32") for i, n in enumerate(_VERSIONS)], None),
    39: ("SceneryComplexity", [("request_id", 12, "u32"), ("value", 16, "u32")], None),
    40: ("ShadowFlags", [("request_id", 12, "u32"), ("value", 16, "u32")], None),
    41: ("TacanList", _FACILITY_HEADER, "facilities"),
    42: ("Camera6Dof", [("request_id", 12, "u32"), ("x", 16, "f32"), ("y", 20, "f32"), ("z", 24, "f32"),
                        ("pitch", 28, "f32"), ("bank", 32, "f32"), ("heading", 36, "f32")], None),
    43: ("CameraFov", [("request_id", 12, "u32"), ("horizontal", 16, "f32"), ("vertical", 20, "f32")], None),
    44: ("CameraSensorMode", [("request_id", 12, "u32"), ("mode", 16, "u32")], None),
    45: ("CameraWindowPosition", [("request_id", 12, "u32"), ("x", 16, "i32"), ("y", 20, "i32")], None),
    46: ("CameraWindowSize", [("request_id", 12, "u32"), ("width", 16, "i32"), ("height", 20, "i32")], None),
    47: ("Count", [("request_id", 12, "u32"), ("kind", 16, "u32"), ("count", 20, "u32")], None),
    48: ("Goal", [("request_id", 12, "u32"), ("instance", 16, "guid"), ("g3", 32, "u32"), ("g2", 36, "u32"),
                  ("g4", 40, "u32"), ("g1", 44, "u32"), ("g5", 48, "u32"), ("t1", 52, "str", 260),
                  ("t3", 312, "str", 260), ("t2", 572, "str", 260)], None),
    49: ("MissionObjective", [("request_id", 12, "u32"), ("instance", 16, "guid")] +
         [(n, 32 + 4 * i, "u32") for i, n in enumerate(["o8", "o2", "o1", "o3", "o4", "o5", "o6", "o7", "o9"])] +
         [("text", 68, "str", 260)], None),
    50: ("FlightSegment", [("request_id", 12, "u32"), ("instance", 16, "guid"), ("second", 32, "guid"),
                           ("range_groups", 48, "u32"), ("ranges", 52, "u32")], None),
    51: ("FlightSegmentRange", [("request_id", 12, "u32"), ("r1", 16, "u32"), ("r2", 20, "i32"), ("r3", 24, "i32"),
                                ("instance", 28, "guid"), ("vector", 44, "bytes", 12), ("text", 56, "str", 260),
                                ("group_text1", 316, "str", 260), ("group_text2", 576, "str", 260)], None),
    52: ("EventFlightSegmentReadyForGrading", _EVENT + [("instance", 24, "guid")], None),
    53: ("ChildGoal", [("request_id", 12, "u32"), ("child", 16, "guid"), ("parent", 32, "guid")], None),
    54: ("EventFlightAnalysisDiagrams", _EVENT + [("flags", 24, "u32"), ("value", 28, "u8")], None),
    55: ("LandingTriggerCount", [("request_id", 12, "u32"), ("trigger", 16, "guid"), ("landing_count", 32, "u32")],
         None),
    56: ("LandingInfo", [("request_id", 12, "u32"), ("trigger", 16, "guid"), ("value", 32, "u32"),
                         ("record", 36, "bytes", 24)], None),
    57: ("SessionDuration", [("request_id", 12, "u32"), ("duration", 16, "f64")], None),
    58: ("AttachPointData", [("request_id", 12, "u32"), ("offset", 20, "vec3"), ("rotation", 44, "vec3"),
                             ("world_position", 68, "vec3"), ("world_rotation", 92, "vec3")], None),
    59: ("EventPlaybackStateChanged", _EVENT + [("flags", 24, "u32"), ("playing", 28, "u32"),
                                                ("file_name", 32, "str", 260)], None),
    60: ("EventRecorderStateChanged", _EVENT + [("flags", 24, "u32"), ("recording", 28, "u32")], None),
    61: ("RecordingInfo", [("request_id", 12, "u32"), ("start_time", 16, "f64"), ("end_time", 24, "f64"),
                           ("bookmark_count", 32, "u32"), ("text1", 36, "str", 260), ("text2", 296, "str", 260),
                           ("text3", 556, "str", 260), ("file_name", 816, "str", 260)], None),
    62: ("BookmarkInfo", [("request_id", 12, "u32"), ("time", 16, "f64"), ("bookmark_index", 24, "u32"),
                          ("name", 28, "str", 260), ("file_name", 288, "str", 260)], None),
    63: ("TrafficSettings", [("request_id", 12, "u32")] +
         [(n, 16 + 4 * i, "u32") for i, n in enumerate(["airline", "general_aviation", "road_traffic",
                                                         "ships_and_ferries", "leisure_boats", "airport_vehicles",
                                                         "ifr_only"])], None),
    0x10001: ("TestEcho", [("type", 28, "u32"), ("received", 32, "i64"), ("answered", 40, "i64")], None),
}

_FORMATS = {"u8": "<B", "u32": "<I", "i32": "<i", "f32": "<f", "f64": "<d", "i64": "<q", "vec3": "<3d"}


def text_of(raw):
    """The text of a fixed field: up to its NUL, as Windows-1252."""
    return raw.split(b"\0", 1)[0].decode("cp1252", "replace")


def read_field(message, offset, kind, width=None):
    """One field of a message, or None when the message is too short to hold it."""
    if kind == "str":
        return text_of(message[offset:offset + width]) if len(message) >= offset + 1 else None
    if kind == "bytes":
        return bytes(message[offset:offset + width]) if len(message) >= offset + width else None
    if kind == "guid":
        return uuid.UUID(bytes_le=bytes(message[offset:offset + 16])) if len(message) >= offset + 16 else None
    fmt = _FORMATS[kind]
    if len(message) < offset + struct.calcsize(fmt):
        return None
    values = struct.unpack_from(fmt, message, offset)
    return values if kind == "vec3" else values[0]


def decode_fields(message, fields):
    return {f[0]: read_field(message, *f[1:]) for f in fields}


class Reply:
    """One message from the server: id, name, size, its named fields as attributes, the raw bytes."""

    def __init__(self, message):
        self.raw = bytes(message)
        self.size, self.version, self.id = struct.unpack_from("<III", self.raw, 0)
        name, fields, tail = REPLIES.get(self.id, ("Unknown%d" % self.id, [], None))
        self.name = name
        self.fields = decode_fields(self.raw, fields)
        self.request = None  # for exceptions: the name of the request that caused it, when the client knows it
        if tail == "datums":
            self.fields["data"] = self.raw[40:]
        elif tail == "facilities":
            size, entry_fields = FACILITY_ENTRIES[self.id]
            count = self.fields.get("count") or 0
            self.fields["entries"] = [decode_fields(self.raw[28 + i * size:28 + (i + 1) * size], entry_fields)
                                      for i in range(count)]
        elif tail == "points":
            size, point_fields = GROUND_POINT
            count = self.fields.get("point_count") or 0
            self.fields["points"] = [decode_fields(self.raw[36 + i * size:36 + (i + 1) * size], point_fields)
                                     for i in range(count)]
        elif tail in ("text44", "text40"):
            self.fields["text"] = text_of(self.raw[int(tail[4:]):])
        elif tail == "data52":
            self.fields["data"] = self.raw[52:]
        if self.id == 1:
            self.fields["exception_name"] = exception_name(self.fields["exception"])

    def __getattr__(self, name):
        fields = self.__dict__.get("fields", {})
        if name in fields:
            return fields[name]
        raise AttributeError("%s reply has no field %r" % (self.__dict__.get("name", "?"), name))

    def __repr__(self):
        shown = {k: v for k, v in self.fields.items() if not isinstance(v, bytes)}
        extra = " request=%s" % self.request if self.request else ""
        return "<%s %d bytes%s %s>" % (self.name, self.size, extra, shown)
