// Accessors of simulation variables, global-data values, the special names and
// named properties, and the conversions they share.
#include "velalink/services/datadefs/datum_accessors.hxx"

#include <cmath>
#include <cstring>

#include "modules/globaldata.h"
#include "modules/graphics3d.h"
#include "modules/utility.h"
#include "modules/vehiclesim.h"
#include "platform/code/hot_path.hxx"
#include "velalink/services/objects/lat_lon_alt.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/unpack/bounded_string.hxx"

namespace velalink {

const char* const kSpecialNames[kSpecialNameCount] = {"Initial Position", "Marker State", "$Plane Alt Above Ground$"};

namespace {

constexpr int kTextScratch = 1024;
// Larger than any structured global-data record.
constexpr int kGlobalRecordScratch = 1024;
constexpr DWORD kVarAirspeed = 106;
constexpr DWORD kVarAltitude = 141;
constexpr DWORD kVarAltAboveGround = 142;
constexpr DWORD kVarGroundAltitude = 163;
constexpr DWORD kVarInverted = 783;
constexpr DWORD kVarCruiseSpeed = 918;

bool numeric(uint32_t type) { return type >= DATUM_TYPE_INT32 && type <= DATUM_TYPE_FLOAT64; }
bool textual(uint32_t type) { return type >= DATUM_TYPE_STRING8 && type <= DATUM_TYPE_STRINGV; }

// Truncation toward zero that stops at the type's range (NaN gives 0) rather than being undefined.
template <typename T>
T truncated(double value, double low, double high) {
    if (std::isnan(value)) return 0;
    if (value <= low) return static_cast<T>(low);
    if (value >= high) return static_cast<T>(high);
    return static_cast<T>(value);
}

// The measured size of a variable-length text read into scratch; false without a NUL in it.
bool measured_text_size(const char* scratch, int32_t* size) {
    uint32_t length = 0;
    if (FAILED(bounded_string_length(scratch, kTextScratch, &length))) return false;
    *size = variable_text_size(length);
    return true;
}

// Whether the client's data holds what the entry consumes: a text with its NUL
// within the bytes available for type 11, within the entry's size for the
// fixed-size texts (the module reads up to the NUL), the entry's size otherwise.
bool data_fits(const DataDefinitionEntry& entry, const void* data, int32_t available) {
    if (!data || available <= 0) return false;
    uint32_t length = 0;
    if (entry.type == DATUM_TYPE_STRINGV)
        return SUCCEEDED(bounded_string_length(static_cast<const char*>(data), static_cast<uint32_t>(available), &length));
    if (available < entry.size) return false;
    if (textual(entry.type))
        return SUCCEEDED(bounded_string_length(static_cast<const char*>(data), static_cast<uint32_t>(entry.size), &length));
    return true;
}

// The value of a client's number given in the entry's units, in units 0.
double in_units_zero(const DataDefinitionEntry& entry, const void* data) {
    double value = datum_to_double(entry, data);
    if (entry.units != 0) value = ConvertUnits(value, 0, entry.units);
    return value;
}

bool is_position_variable(DWORD id) {
    static const DWORD kIds[] = {28, 366, 367, 691, 721, 722, 723, 736, 737, 745, 746, 747, 762, 964, 965};
    for (DWORD known : kIds)
        if (known == id) return true;
    return false;
}

// The units code of variables read as 24 bytes in fixed units; -1 for others.
int fixed_triple_units(DWORD id) {
    switch (id) {
        case 766: case 767: case 769: return UNITS_KNOTS;
        case 768: case 770: return UNITS_FEET_PER_SECOND;
        case 771: return UNITS_FEET_PER_SECOND_SQUARED;
        case 772: return UNITS_RADIANS_PER_SECOND_SQUARED;
        case 773: return UNITS_RADIANS_PER_SECOND;
    }
    return -1;
}

}  // namespace

double datum_to_double(const DataDefinitionEntry& entry, const void* data) {
    switch (entry.type) {
        case DATUM_TYPE_INT32: { int32_t v; std::memcpy(&v, data, 4); return v; }
        case DATUM_TYPE_INT64: { int64_t v; std::memcpy(&v, data, 8); return static_cast<double>(v); }
        case DATUM_TYPE_FLOAT32: { float v; std::memcpy(&v, data, 4); return v; }
        case DATUM_TYPE_FLOAT64: { double v; std::memcpy(&v, data, 8); return v; }
    }
    return 0.0;
}

APPFRAME_HOT_PATH void datum_store_double(const DataDefinitionEntry& entry, double value, void* buffer) {
    switch (entry.type) {
        case DATUM_TYPE_INT32: {
            const int32_t v = truncated<int32_t>(value, -2147483648.0, 2147483647.0);
            std::memcpy(buffer, &v, 4);
            break;
        }
        case DATUM_TYPE_INT64: {
            // 2^63 is not representable: the upper bound is the largest double below it.
            const int64_t v = truncated<int64_t>(value, -9223372036854775808.0, 9223372036854774784.0);
            std::memcpy(buffer, &v, 8);
            break;
        }
        case DATUM_TYPE_FLOAT32: {
            const float v = static_cast<float>(value);
            std::memcpy(buffer, &v, 4);
            break;
        }
        case DATUM_TYPE_FLOAT64: std::memcpy(buffer, &value, 8); break;
    }
}

int32_t variable_text_size(uint32_t length) { return static_cast<int32_t>((length & ~3u) + 4); }

// The world-position conversions: NaN and values beyond 64 bits saturate there.
// Degrees x 111130.55555555556 x 65536 is degrees x 7283052088.888889 exactly (the same double).
int64_t latitude_metres_form(double degrees) { return lla_latitude_from_degrees(degrees); }
int64_t altitude_metres_form(double feet) { return lla_altitude_from_feet(feet); }
uint64_t angle_to_fixed64(double degrees) { return static_cast<uint64_t>(lla_longitude_from_degrees(degrees)); }
uint32_t angle_form(double degrees) { return angle32_from_degrees(degrees); }

void set_airspeed(ISimObject* object, uint32_t airspeed) {
    if (!object || airspeed == 0xFFFFFFFE) return;
    double value = airspeed;
    if (airspeed == 0xFFFFFFFF) {
        value = 0.0;
        object->ReadNumber(kVarCruiseSpeed, UNITS_MILES_PER_HOUR, &value, 0);
        if (value == 0.0) value = 100.0;
    }
    object->WriteNumber(kVarAirspeed, UNITS_MILES_PER_HOUR, value, 0);
}

// ---- simulation variables

// A frame's walk reads every simulation variable its requests ask for through here, once each.
APPFRAME_HOT_PATH
int simvar_get(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
               int size_query) {
    const int32_t reserved = *size;
    *size = entry->variable_size ? reserved : entry->size;
    if (!object) return 0;
    if (size_query) {
        if (!entry->variable_size) {
            *size = entry->size;
            return 1;
        }
        char scratch[kTextScratch];
        if (object->ReadBytes(entry->variable_id, scratch, kTextScratch, entry->index) != 0) return 0;
        return measured_text_size(scratch, size) ? 1 : 0;
    }
    double value = 0.0;
    if (object->ReadNumber(entry->variable_id, entry->units, &value, entry->index) == 0) {
        datum_store_double(*entry, value, buffer);
        return 1;
    }
    if (object->ReadBytes(entry->variable_id, buffer, reserved, entry->index) == 0) return 1;
    if (entry->type != DATUM_TYPE_LATLONALT && entry->type != DATUM_TYPE_XYZ) return 0;
    if (reserved < 24) return 0;
    const DWORD id = entry->variable_id;
    if (is_position_variable(id)) {
        LATLONALT position{};
        if (object->ReadPosition(id, &position, entry->index) != 0) return 0;
        LLAF64 out;
        LATLONALT_to_LLAF64(&position, &out);
        std::memcpy(buffer, &out, 24);
        return 1;
    }
    if (const int units = fixed_triple_units(id); units >= 0) {
        unsigned char scratch[24] = {};
        if (object->Read24InUnits(id, units, scratch, entry->index) != 0) return 0;
        std::memcpy(buffer, scratch, 24);
        return 1;
    }
    if (id == 779 || id == 780 || id == 920)
        return object->Read24InUnits(id, entry->units, buffer, entry->index) == 0 ? 1 : 0;
    return 0;
}

int simvar_set(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, const void* data, uint32_t,
               int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    if (!object || !data_fits(*entry, data, available)) return 0;
    if (numeric(entry->type))
        return object->WriteNumber(entry->variable_id, entry->units, datum_to_double(*entry, data), entry->index) == 0;
    if (!textual(entry->type)) return 0;
    if (object->WriteBytes(entry->variable_id, data, entry->index) != 0) return 0;
    if (entry->type == DATUM_TYPE_STRINGV) {
        int32_t written = 0;
        if (!simvar_get(session, object, entry, nullptr, &written, 1)) return 0;
        *size = written;
    }
    return 1;
}

int simvar_set_above_ground(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, const void* data,
                            uint32_t, int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    if (!object || !numeric(entry->type) || !data_fits(*entry, data, available)) return 0;
    double ground = 0.0;
    if (object->ReadNumber(kVarGroundAltitude, 0, &ground, 0) != 0) return 0;
    return object->WriteNumber(kVarAltitude, 0, ground + in_units_zero(*entry, data), entry->index) == 0;
}

int simvar_set_inverted(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, const void* data,
                        uint32_t count, int32_t* size) {
    if (!session || !session->compatibility() || !numeric(entry->type))
        return simvar_set(session, object, entry, data, count, size);
    const int32_t available = *size;
    *size = entry->size;
    if (!object || !data_fits(*entry, data, available)) return 0;
    // Older clients give the flag the other way round.
    const double value = datum_to_double(*entry, data) == 0.0 ? 1.0 : 0.0;
    return object->WriteNumber(kVarInverted, entry->units, value, entry->index) == 0;
}

// ---- global data

int globdata_get(ClientSession*, ISimObject*, DataDefinitionEntry* entry, void* buffer, int32_t* size,
                 int size_query) {
    const int32_t reserved = *size;
    *size = entry->size;
    if (size_query) return 1;
    double value = 0.0;
    if (main_global_data_get(entry->variable_id, entry->units, &value) == 0) {
        datum_store_double(*entry, value, buffer);
        return 1;
    }
    // The module writes its whole record, whatever the datum's type: only the reserved bytes go into the slot.
    unsigned char record[kGlobalRecordScratch] = {};
    if (main_global_data_get_struc(entry->variable_id, record, entry->index) != 0) return 0;
    if (buffer && reserved > 0)
        std::memcpy(buffer, record, static_cast<size_t>(reserved < kGlobalRecordScratch ? reserved : kGlobalRecordScratch));
    return 1;
}

int globdata_set(ClientSession*, ISimObject*, DataDefinitionEntry* entry, const void* data, uint32_t,
                 int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    if (!numeric(entry->type) || !data_fits(*entry, data, available)) return 0;
    return main_global_data_set(entry->variable_id, entry->units, datum_to_double(*entry, data), entry->index) == 0;
}

// ---- special names

int special_datum_get(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
                      int size_query) {
    *size = entry->size;
    if (size_query) return entry->variable_size ? 0 : 1;
    if (entry->variable_id != SPECIAL_ALT_ABOVE_GROUND || !object) return 0;
    double value = 0.0;
    object->ReadNumber(kVarAltAboveGround, entry->units, &value, entry->index);  // 0 when it cannot be read
    datum_store_double(*entry, value, buffer);
    return 1;
}

namespace {

// The 56-byte initial position a client sends.
struct InitialPosition {
    double latitude, longitude, altitude, pitch, bank, heading;
    uint32_t on_ground;
    uint32_t airspeed;
};
static_assert(sizeof(InitialPosition) == 56);

void set_initial_position(ISimObject* object, const InitialPosition& p) {
    if (object->AITest() != 0) {
        IAIController* controller = object->AIController();
        if (!controller) return;
        unsigned char record[36];
        const int64_t latitude = latitude_metres_form(p.latitude);
        const uint64_t longitude = angle_to_fixed64(p.longitude);
        const int64_t altitude = altitude_metres_form(p.altitude);
        const uint32_t angles[3] = {angle_form(p.pitch), angle_form(p.bank), angle_form(p.heading)};
        std::memcpy(record, &latitude, 8);
        std::memcpy(record + 8, &longitude, 8);
        std::memcpy(record + 16, &altitude, 8);
        std::memcpy(record + 24, angles, 12);
        controller->Reset(record, p.airspeed, p.on_ground, 1);
        return;
    }
    const double position[3] = {p.longitude * kRadiansPerDegree, p.altitude, p.latitude * kRadiansPerDegree};
    const double orientation[3] = {p.pitch * kRadiansPerDegree, p.heading * kRadiansPerDegree,
                                   p.bank * kRadiansPerDegree};
    object->Place(position, orientation, static_cast<int>(p.on_ground), 0);
    set_airspeed(object, p.airspeed);
}

}  // namespace

int special_datum_set(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, const void* data, uint32_t,
                      int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    if (entry->variable_id == SPECIAL_MARKER_STATE) {
        const auto* bytes = static_cast<const char*>(data);
        uint32_t length = 0;
        uint32_t state = 0;
        bool set = false;
        if (object && object->AITest() != 0 && bytes && available >= 68 &&
            SUCCEEDED(bounded_string_length(bytes, 64, &length))) {
            std::memcpy(&state, bytes + 64, 4);
            set = SetMarkerState(bytes, state) == 0;
        }
        if (!set) report_exception(EXCEPTION_ERROR, kNoParameter);
        return 1;
    }
    if (entry->variable_id == SPECIAL_INITIAL_POSITION) {
        if (!object || !data || available < static_cast<int32_t>(sizeof(InitialPosition))) return 0;
        InitialPosition p;
        std::memcpy(&p, data, sizeof p);
        set_initial_position(object, p);
        return 1;
    }
    return 0;
}

int alt_above_ground_set(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, const void* data, uint32_t,
                         int32_t* size) {
    const int32_t available = *size;
    *size = entry->size;
    if (!object || !numeric(entry->type) || !data_fits(*entry, data, available)) return 0;
    const LATLONALT position = object->CurrentPosition();
    SURFACE_INFO surface{};
    const double ground = get_surface_info(&position, &surface, G3D_SURFACE_GROUND) ? surface.elevation : 0.0;
    return object->WriteNumber(kVarAltitude, 0, in_units_zero(*entry, data) + ground, entry->index) == 0;
}

// ---- named properties

namespace {

// Looks the entry's name up once; a name that is not found is looked up again next time.
void resolve_property(ISimObject* object, DataDefinitionEntry* entry, int kind) {
    if (entry->variable_id != 0 || !entry->name[0] || !object) return;
    DWORD id = 0;
    int index = 0;
    if (object->PropertyLookup(kind, entry->name, &id, &index) >= 0) {
        entry->variable_id = id;
        entry->index = index;
    }
}

}  // namespace

int named_property_get(ClientSession*, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
                       int size_query) {
    const int kind = textual(entry->type) ? 6 : entry->type == DATUM_TYPE_XYZ ? 7 : 4;
    resolve_property(object, entry, kind);
    const int32_t reserved = *size;
    *size = entry->variable_size ? reserved : entry->size;
    if (size_query) {
        if (!(entry->variable_size && entry->type == DATUM_TYPE_STRINGV)) {
            *size = entry->size;
            return 1;
        }
        if (!object) return 0;
        char scratch[kTextScratch];
        if (object->PropertyReadText(entry->variable_id, scratch, kTextScratch, entry->index) < 0) return 0;
        return measured_text_size(scratch, size) ? 1 : 0;
    }
    if (!object) return 0;
    if (kind == 4) {
        double value = 0.0;
        if (object->PropertyReadNumber(entry->variable_id, entry->units, &value, entry->index) < 0) return 0;
        datum_store_double(*entry, value, buffer);
        return 1;
    }
    if (kind == 6)
        return object->PropertyReadText(entry->variable_id, static_cast<char*>(buffer), reserved, entry->index) >= 0;
    if (reserved < 24) return 0;
    unsigned char triple[24];
    if (object->PropertyRead24(entry->variable_id, entry->units, triple, entry->index) < 0) return 0;
    std::memcpy(buffer, triple, 24);
    return 1;
}

int named_property_set(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, const void* data,
                       uint32_t, int32_t* size) {
    const int kind = textual(entry->type) ? 3 : entry->type == DATUM_TYPE_XYZ ? 2 : 0;
    resolve_property(object, entry, kind);
    const int32_t available = *size;
    *size = entry->size;
    if (!object || !data_fits(*entry, data, available)) return 0;
    if (kind == 3) {
        if (object->PropertyWriteText(entry->variable_id, static_cast<const char*>(data), entry->index) < 0) return 0;
        if (entry->type == DATUM_TYPE_STRINGV) {
            // Measured by reading the text back: a copy looked up again with the reading kind.
            DataDefinitionEntry copy = *entry;
            copy.variable_id = 0;
            int32_t written = 0;
            if (!named_property_get(session, object, &copy, nullptr, &written, 1)) return 0;
            *size = written;
        }
        return 1;
    }
    if (kind == 2) return object->PropertyWrite24(entry->variable_id, entry->units, data, entry->index) >= 0;
    if (!numeric(entry->type)) return 0;
    return object->PropertyWriteNumber(entry->variable_id, entry->units, datum_to_double(*entry, data),
                                       entry->index) >= 0;
}

}  // namespace velalink
