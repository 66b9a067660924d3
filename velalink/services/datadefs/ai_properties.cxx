// Accessors of the AI properties: read from and written to an object's AI
// pilot and traffic side through its AI controller.
#include <winsock2.h>  // before windows.h, which the module headers include

#include <cmath>
#include <cstring>

#include "appframe/memory.h"
#include "modules/facilities.h"
#include "modules/simscheduler.h"
#include "modules/utility.h"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/transport/connections/intrusive_ref.hxx"
#include "velalink/transport/dispatch/send.hxx"

namespace velalink {

const char* const kAIPropertyNames[kAIPropertyCount] = {
    "AI Desired Speed",        "AI Waypoint List",       "AI Current Waypoint",        "AI Desired Heading",
    "AI GroundTurnSpeed",      "AI GroundTurnTime",      "AI GroundCruiseSpeed",       "AI Traffic IsIFR",
    "AI Traffic FromAirport",  "AI Traffic ToAirport",   "AI Traffic ETD",             "AI Traffic ETA",
    "AI Traffic State",        "AI Traffic Current Airport", "AI Traffic Assigned Runway", "AI Traffic Assigned Parking",
};

namespace {

enum AIProperty {
    AI_DESIRED_SPEED, AI_WAYPOINT_LIST, AI_CURRENT_WAYPOINT, AI_DESIRED_HEADING, AI_GROUND_TURN_SPEED,
    AI_GROUND_TURN_TIME, AI_GROUND_CRUISE_SPEED, AI_TRAFFIC_IS_IFR, AI_TRAFFIC_FROM, AI_TRAFFIC_TO, AI_TRAFFIC_ETD,
    AI_TRAFFIC_ETA, AI_TRAFFIC_STATE, AI_TRAFFIC_CURRENT_AIRPORT, AI_TRAFFIC_RUNWAY, AI_TRAFFIC_PARKING,
};

constexpr size_t kIdentBytes = 36;  // each ident field of a flight plan's record
constexpr size_t kWaypointBytes = 44;
constexpr size_t kWaypointRecordBytes = 72;

// A COM interface released when the holder goes.
template <typename T>
struct ComHold {
    T* p = nullptr;
    ~ComHold() {
        if (p) p->Release();
    }
    ComHold() = default;
    ComHold(const ComHold&) = delete;
    ComHold& operator=(const ComHold&) = delete;
};

// The AI controller's AI object and its AI side, taken for one accessor call.
struct AISides {
    ComHold<IUnknown> object;
    ComHold<IAIObjectAI> ai;
    bool take(ISimObject* sim) {
        IAIController* controller = sim ? sim->AIController() : nullptr;
        if (!controller) return false;
        object.p = controller->GetAIObject();
        if (!object.p) return false;
        void* out = nullptr;
        if (FAILED(object.p->QueryInterface(IID_IAIObjectAI, &out)) || !out) return false;
        ai.p = static_cast<IAIObjectAI*>(out);
        return true;
    }
};

void zero(void* buffer, int32_t reserved) {
    if (buffer && reserved > 0) std::memset(buffer, 0, static_cast<size_t>(reserved));
}

// The value's first bytes cleared before it is read: 4 or 8 for numbers, 2 otherwise.
void datum_clear_value(const DataDefinitionEntry& entry, void* buffer, int32_t reserved) {
    int32_t n = entry.type == DATUM_TYPE_INT32 || entry.type == DATUM_TYPE_FLOAT32   ? 4
                : entry.type == DATUM_TYPE_INT64 || entry.type == DATUM_TYPE_FLOAT64 ? 8
                                                                                     : 2;
    if (n > reserved) n = reserved;
    zero(buffer, n);
}

// text (at most max bytes, its NUL not needed within them) cut to the reserved bytes less one and terminated.
void copy_text(void* buffer, int32_t reserved, const char* text, size_t max) {
    if (reserved <= 0) return;
    size_t length = 0;
    while (length < max && text[length]) ++length;
    if (length > static_cast<size_t>(reserved - 1)) length = static_cast<size_t>(reserved - 1);
    std::memcpy(buffer, text, length);
    static_cast<char*>(buffer)[length] = 0;
}

bool store_number(const DataDefinitionEntry& entry, double value, void* buffer, int32_t reserved) {
    const int32_t needed = datum_type_size(entry.type);
    if (needed > reserved) return false;
    datum_store_double(entry, value, buffer);
    return true;
}

// The unit a measured property is held in (a speed in knots, a heading in degrees, a time in seconds);
// -1 for counts, flags, texts and the waypoint list.
int held_units(uint32_t property) {
    switch (property) {
        case AI_DESIRED_SPEED:
        case AI_GROUND_TURN_SPEED:
        case AI_GROUND_CRUISE_SPEED: return UNITS_KNOTS;
        case AI_DESIRED_HEADING: return UNITS_DEGREES;
        case AI_GROUND_TURN_TIME:
        case AI_TRAFFIC_ETD:
        case AI_TRAFFIC_ETA: return UNITS_SECONDS;
    }
    return -1;
}

// Whether a measured property may be read or written in the entry's units: a unit of its own kind, one that
// the utility module converts its held unit into (codes of different kinds it leaves unconverted).
bool units_fit(const DataDefinitionEntry& entry) {
    const int held = held_units(entry.variable_id);
    return held < 0 || entry.units == held || ConvertUnits(1.0, held, entry.units) != 1.0;
}

// A time held in seconds, read in the entry's unit of time.
bool store_time(const DataDefinitionEntry& entry, double seconds, void* buffer, int32_t reserved) {
    return store_number(entry, ConvertUnits(seconds, entry.units, UNITS_SECONDS), buffer, reserved);
}

// Properties 7 to 11, from the traffic side's schedule and flight plan.
bool read_traffic(const DataDefinitionEntry& entry, IUnknown* object, void* buffer, int32_t reserved) {
    void* out = nullptr;
    if (FAILED(object->QueryInterface(IID_IAITraffic, &out)) || !out) return false;
    ComHold<IAITraffic> traffic;
    traffic.p = static_cast<IAITraffic*>(out);

    AI_SCHEDULE schedule{};
    const bool has_schedule = traffic.p->GetCurrentSchedule(&schedule) != FALSE;
    IntrusiveRef<IAIFlightPlanRecord> record(has_schedule ? schedule.record : nullptr);
    if (has_schedule && schedule.record) schedule.record->release();  // the ref above holds it now
    const uint32_t property = entry.variable_id;
    if (property == AI_TRAFFIC_ETD || property == AI_TRAFFIC_ETA) {
        if (!has_schedule) return false;
        const double at = property == AI_TRAFFIC_ETD ? schedule.departure_time : schedule.arrival_time;
        return store_time(entry, at - GetElapsedSimTimeSec(), buffer, reserved);
    }
    if (!record) {
        IAIFlightPlanRecord* fallback = traffic.p->GetFlightPlanRecord();
        record.assign(fallback);
        if (fallback) fallback->release();
    }
    if (!record) return false;
    const BYTE* data = record->Data();
    if (!data) return false;
    if (property == AI_TRAFFIC_IS_IFR) {
        uint32_t rules;
        std::memcpy(&rules, data + 8, 4);
        return store_number(entry, rules != 1 ? 1.0 : 0.0, buffer, reserved);
    }
    copy_text(buffer, reserved, reinterpret_cast<const char*>(data + (property == AI_TRAFFIC_FROM ? 16 : 52)),
              kIdentBytes);
    return true;
}

bool read_property(const DataDefinitionEntry& entry, AISides& sides, IAIPilot* pilot, void* buffer,
                   int32_t reserved) {
    double value = 0.0;
    if (!units_fit(entry)) return false;  // a speed in feet, a time in knots: not read
    switch (entry.variable_id) {
        case AI_DESIRED_SPEED:
            if (!pilot->GetDesiredSpeed(entry.units, &value)) value = 0.0;
            return store_number(entry, value, buffer, reserved);
        case AI_CURRENT_WAYPOINT: {
            int number = -1;
            if (!pilot->GetCurrentWaypoint(&number)) number = -1;
            return store_number(entry, number, buffer, reserved);
        }
        case AI_DESIRED_HEADING:
            if (!pilot->GetDesiredHeading(entry.units, &value)) value = 0.0;
            return store_number(entry, value, buffer, reserved);
        case AI_GROUND_TURN_SPEED: return store_number(entry, pilot->GetGroundTurnSpeed(entry.units), buffer, reserved);
        case AI_GROUND_TURN_TIME: return store_time(entry, pilot->GetGroundTurnTime(), buffer, reserved);
        case AI_GROUND_CRUISE_SPEED:
            return store_number(entry, pilot->GetGroundCruiseSpeed(entry.units), buffer, reserved);
        case AI_TRAFFIC_IS_IFR:
        case AI_TRAFFIC_FROM:
        case AI_TRAFFIC_TO:
        case AI_TRAFFIC_ETD:
        case AI_TRAFFIC_ETA: return read_traffic(entry, sides.object.p, buffer, reserved);
        case AI_TRAFFIC_STATE: {
            const char* state = pilot->GetStateText();
            copy_text(buffer, reserved, state ? state : "", static_cast<size_t>(reserved));
            return true;
        }
        case AI_TRAFFIC_CURRENT_AIRPORT:
            if (reserved > 0 && !pilot->GetCurrentAirport(static_cast<char*>(buffer), reserved))
                static_cast<char*>(buffer)[0] = 0;
            if (reserved > 0) static_cast<char*>(buffer)[reserved - 1] = 0;
            return true;
        case AI_TRAFFIC_RUNWAY: {
            int number = 0, designator = 0;
            if (reserved <= 0) return true;
            if (pilot->GetAssignedRunway(&number, &designator))
                FormatRunwayIdent(number, designator, static_cast<char*>(buffer), reserved);
            else
                static_cast<char*>(buffer)[0] = 0;
            return true;
        }
        case AI_TRAFFIC_PARKING: {
            AI_PARKING parking{};
            if (reserved <= 0) return true;
            if (pilot->GetAssignedParking(&parking))
                FormatParkingSpaceName(parking.name, parking.number, parking.type, parking.suffix, parking.side,
                                       static_cast<char*>(buffer), reserved);
            else
                static_cast<char*>(buffer)[0] = 0;
            return true;
        }
    }
    return false;  // the waypoint list is not readable
}

// The client's waypoints (44 bytes each) as the AI side's 72-byte records.
bool set_waypoints(IAIObjectAI* ai, const BYTE* data, uint32_t count) {
    // As many as the client sent: a list that cannot be had fails the write, not the process.
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, count * kWaypointRecordBytes, &block, 0) != APPFRAME_OK || !block)
        return false;
    BYTE* records = static_cast<BYTE*>(block);
    std::memset(records, 0, static_cast<size_t>(count) * kWaypointRecordBytes);
    uint32_t first_flags = 0, last_flags = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const BYTE* w = data + static_cast<size_t>(i) * kWaypointBytes;
        BYTE* r = records + static_cast<size_t>(i) * kWaypointRecordBytes;
        double latitude, longitude, altitude, speed, throttle;
        uint32_t flags;
        std::memcpy(&latitude, w, 8);
        std::memcpy(&longitude, w + 8, 8);
        std::memcpy(&altitude, w + 16, 8);
        std::memcpy(&flags, w + 24, 4);
        std::memcpy(&speed, w + 28, 8);
        std::memcpy(&throttle, w + 36, 8);
        const int64_t lat = latitude_metres_form(latitude);
        const uint64_t lon = angle_to_fixed64(longitude);
        const int64_t alt = altitude_metres_form(altitude);
        std::memcpy(r, &lat, 8);
        std::memcpy(r + 8, &lon, 8);
        std::memcpy(r + 16, &alt, 8);
        std::memcpy(r + 36, &flags, 4);
        std::memcpy(r + 52, &speed, 8);
        std::memcpy(r + 60, &throttle, 8);
        std::memcpy(r + 68, &i, 4);
        if (i == 0) first_flags = flags;
        last_flags = flags;
    }
    ai->SetWaypoints(count, records, (last_flags >> 22) & 1, (first_flags >> 21) & 1);
    memory_free(&block);
    return true;
}

}  // namespace

int ai_property_get(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
                    int size_query) {
    const int32_t reserved = *size;
    *size = entry->size;
    if (size_query) return entry->variable_size ? 0 : 1;
    AISides sides;
    if (!sides.take(object)) {
        zero(buffer, reserved);
        return 0;
    }
    IAIPilot* pilot = sides.ai.p->GetPilot();
    const bool traffic = entry->variable_id >= AI_TRAFFIC_IS_IFR && entry->variable_id <= AI_TRAFFIC_ETA;
    if (!pilot && !traffic) {
        zero(buffer, reserved);
        return 0;
    }
    datum_clear_value(*entry, buffer, reserved);
    if (!read_property(*entry, sides, pilot, buffer, reserved)) {
        zero(buffer, reserved);
        return 0;
    }
    return 1;
}

int ai_property_set(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, const void* data,
                    uint32_t element_count, int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    AISides sides;
    if (!sides.take(object)) {
        report_exception(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, kNoParameter);
        return 0;
    }
    if (!data || available <= 0) return 0;
    if (entry->variable_id == AI_WAYPOINT_LIST) {
        // The list must lie within the client's data.
        if (element_count == 0 || static_cast<uint64_t>(element_count) * kWaypointBytes > static_cast<uint32_t>(available))
            return 0;
        // The whole list is consumed, so that a tagged walk goes on after the last waypoint.
        *size = static_cast<int32_t>(element_count * kWaypointBytes);
        return set_waypoints(sides.ai.p, static_cast<const BYTE*>(data), element_count) ? 1 : 0;
    }
    if (available < datum_type_size(entry->type)) return 0;
    const double value = datum_to_double(*entry, data);
    if (!units_fit(*entry)) return 0;  // refused, as a read in such units reads nothing
    IAIPilot* pilot = nullptr;
    switch (entry->variable_id) {
        case AI_DESIRED_SPEED:
            sides.ai.p->SetDesiredSpeed(ConvertUnits(value, UNITS_KNOTS, entry->units));
            return 1;
        case AI_DESIRED_HEADING:
            sides.ai.p->SetDesiredHeading(ConvertUnits(value, UNITS_DEGREES, entry->units));
            return 1;
        case AI_GROUND_TURN_SPEED:
        case AI_GROUND_TURN_TIME:
        case AI_GROUND_CRUISE_SPEED:
            pilot = sides.ai.p->GetPilot();
            if (!pilot) return 0;
            if (entry->variable_id == AI_GROUND_TURN_SPEED) {
                pilot->SetGroundTurnSpeed(value, entry->units);
            } else if (entry->variable_id == AI_GROUND_TURN_TIME) {
                const double seconds = ConvertUnits(value, UNITS_SECONDS, entry->units);
                if (!std::isfinite(seconds)) return 0;
                pilot->SetGroundTurnTime(seconds);
            } else
                pilot->SetGroundCruiseSpeed(value, entry->units);
            return 1;
    }
    return 0;
}

}  // namespace velalink
