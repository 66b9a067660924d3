// The stand-in's simulated object: a store of what tests and writers put in it.
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "standins/aircraft/ambient.hxx"
#include "standins/aircraft/control.h"
#include "standins/aircraft/systems.hxx"
#include "standins/aircraft/user_flight.hxx"
#include "standins/log/module_log.hxx"
#include "standins/support/read_path.hxx"

IUnknown* standin_ai_object_take();  // ai_object.cxx

namespace {

using NumberKey = std::tuple<DWORD, int, int>;  // variable or property id, units, index
using Bytes24 = std::array<unsigned char, 24>;

struct ByteVariable {
    std::vector<unsigned char> bytes;  // capacity bytes
    bool text = false;
    bool read_only = false;  // the aircraft's own texts (TITLE, ATC TYPE, ATC MODEL under the host)
};

struct Property {
    int property_class;
    DWORD id;
    int index;
};

// Kinds by which a property of each class is looked up: read, write.
bool kind_fits(int property_class, int kind) {
    switch (property_class) {
        case STANDIN_PROPERTY_NUMBER: return kind == 4 || kind == 0;
        case STANDIN_PROPERTY_TEXT: return kind == 6 || kind == 3;
        case STANDIN_PROPERTY_TRIPLE: return kind == 7 || kind == 2;
    }
    return false;
}

class Controller final : public IAIController {
public:
    IUnknown* GetAIObject() override {
        IUnknown* object = standin_ai_object_take();
        standin::log_call("aircraft", object ? "AIController.GetAIObject() = AI object" : "AIController.GetAIObject() = null");
        return object;
    }
    void Reset(const void* record36, DWORD airspeed, DWORD on_ground, DWORD flag) override;
};

class SimObject final : public ISimObject {
public:
    // Reads are logged unless the host turned it off (standin_aircraft_object_log_reads).
    template <typename... Args>
    void log_read(const char* format, Args... args) {
        if (log_reads) standin::log_call("aircraft", format, args...);
    }

    // The flown values first (the frame's readers' path), then what tests and writers put in the store.
    int ReadNumber(DWORD variable, int units, double* value, int index) override;
    int ReadBytes(DWORD variable, void* buffer, int size, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        int result = 1;
        const auto it = byte_variables.find({variable, index});
        if (it != byte_variables.end() && size >= 0) {
            const ByteVariable& v = it->second;
            const size_t used = v.text ? std::strlen(reinterpret_cast<const char*>(v.bytes.data())) + 1 : v.bytes.size();
            if (used <= static_cast<size_t>(size)) {
                std::memcpy(buffer, v.bytes.data(), used);
                result = 0;
            }
        }
        log_read("ReadBytes(%lu, %d, %d) = %d", variable, size, index, result);
        return result;
    }
    int ReadPosition(DWORD variable, LATLONALT* position, int index) override;
    int Read24InUnits(DWORD variable, int units, void* out24, int index) override;
    int WriteNumber(DWORD variable, int units, double value, int index) override {
        if (standin::flight::write_number(variable, units, index, value)) {
            standin::log_call("aircraft", "WriteNumber(%lu, %d, %.17g, %d) = 0 (flight)", variable, units, value, index);
            return 0;
        }
        if (standin::ambient::holds(variable)) return 1;  // the weather's, not the aircraft's
        std::lock_guard<std::mutex> lock(mutex);
        if (const int set = systems.write(variable, units, index, value); set >= 0) {
            standin::log_call("aircraft", "WriteNumber(%lu, %d, %.17g, %d) = %d (systems)", variable, units, value,
                              index, set);
            return set;
        }
        // A text (TITLE, ATC TYPE, ...) takes no number: the write is refused, the text stays.
        const auto text = byte_variables.find({variable, index});
        const int result = text != byte_variables.end() && text->second.text ? 1 : 0;
        if (result == 0) numbers[{variable, units, index}] = value;
        standin::log_call("aircraft", "WriteNumber(%lu, %d, %.17g, %d) = %d", variable, units, value, index, result);
        return result;
    }
    int WriteBytes(DWORD variable, const void* data, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        int result = 1;
        const auto it = byte_variables.find({variable, index});
        if (it != byte_variables.end() && data && !it->second.read_only) {
            ByteVariable& v = it->second;
            if (!v.text) {
                std::memcpy(v.bytes.data(), data, v.bytes.size());
                result = 0;
            } else if (const void* nul = std::memchr(data, 0, v.bytes.size())) {
                const size_t used = static_cast<const char*>(nul) - static_cast<const char*>(data) + 1;
                std::memcpy(v.bytes.data(), data, used);
                result = 0;
            }
        }
        standin::log_call("aircraft", "WriteBytes(%lu, %d) = %d", variable, index, result);
        return result;
    }
    LATLONALT CurrentPosition() override {
        LATLONALT flown;
        if (standin::flight::current_position(&flown)) return flown;
        std::lock_guard<std::mutex> lock(mutex);
        return current_position;
    }
    int AITest() override {
        std::lock_guard<std::mutex> lock(mutex);
        return ai_test;
    }
    IAIController* AIController() override {
        std::lock_guard<std::mutex> lock(mutex);
        return with_controller ? &controller : nullptr;
    }
    void Place(const double position[3], const double orientation[3], int on_ground, int reserved) override {
        standin::flight::place(position, orientation, on_ground != 0);
        std::lock_guard<std::mutex> lock(mutex);
        placed = true;
        std::memcpy(placed_position, position, sizeof placed_position);
        std::memcpy(placed_orientation, orientation, sizeof placed_orientation);
        placed_on_ground = on_ground;
        standin::log_call("aircraft", "Place(%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %d, %d)", position[0],
                          position[1], position[2], orientation[0], orientation[1], orientation[2], on_ground,
                          reserved);
    }
    int PropertyLookup(int kind, const char* name, DWORD* id, int* index) override {
        std::lock_guard<std::mutex> lock(mutex);
        int result = -1;
        const auto it = properties.find(name ? name : "");
        if (it != properties.end() && kind_fits(it->second.property_class, kind)) {
            *id = it->second.id;
            *index = it->second.index;
            result = 0;
        }
        standin::log_call("aircraft", "PropertyLookup(%d, %s) = %d", kind, standin::text_arg(name), result);
        return result;
    }
    int PropertyReadText(DWORD id, char* buffer, int size, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        int result = -1;
        const auto it = property_texts.find(id);
        if (it != property_texts.end() && size > 0) {
            const size_t n = it->second.size() < static_cast<size_t>(size) ? it->second.size() : size - 1;
            std::memcpy(buffer, it->second.data(), n);
            buffer[n] = 0;
            result = 0;
        }
        log_read("PropertyReadText(%lu, %d, %d) = %d", id, size, index, result);
        return result;
    }
    int PropertyRead24(DWORD id, int units, void* out24, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = property_triples.find(id);
        const int result = it == property_triples.end() ? -1 : 0;
        if (result == 0) std::memcpy(out24, it->second.data(), 24);
        log_read("PropertyRead24(%lu, %d, %d) = %d", id, units, index, result);
        return result;
    }
    int PropertyReadNumber(DWORD id, int units, double* value, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = property_numbers.find(id);
        const int result = it == property_numbers.end() ? -1 : 0;
        if (result == 0) *value = it->second;
        log_read("PropertyReadNumber(%lu, %d, %d) = %d", id, units, index, result);
        return result;
    }
    int PropertyWriteText(DWORD id, const char* text, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        int result = -1;
        if (has_property(id) && text && std::memchr(text, 0, 1024)) {
            property_texts[id] = text;
            result = 0;
        }
        standin::log_call("aircraft", "PropertyWriteText(%lu, %d) = %d", id, index, result);
        return result;
    }
    int PropertyWrite24(DWORD id, int units, const void* data24, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int result = has_property(id) ? 0 : -1;
        if (result == 0) std::memcpy(property_triples[id].data(), data24, 24);
        standin::log_call("aircraft", "PropertyWrite24(%lu, %d, %d) = %d", id, units, index, result);
        return result;
    }
    int PropertyWriteNumber(DWORD id, int units, double value, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int result = has_property(id) ? 0 : -1;
        if (result == 0) property_numbers[id] = value;
        standin::log_call("aircraft", "PropertyWriteNumber(%lu, %d, %.17g, %d) = %d", id, units, value, index, result);
        return result;
    }
    // Only the object's own properties take values: a name the lookup did not find has no id of its own.
    bool has_property(DWORD id) const {
        for (const auto& [name, property] : properties)
            if (property.id == id) return true;
        return false;
    }

    void Reset() {
        standin::flight::stop();
        std::lock_guard<std::mutex> lock(mutex);
        numbers.clear();
        motions.clear();
        byte_variables.clear();
        positions.clear();
        triples.clear();
        properties.clear();
        property_numbers.clear();
        property_texts.clear();
        property_triples.clear();
        current_position = {};
        systems = standin::systems::airborne();
        ai_test = 0;
        with_controller = false;
        resets.clear();
        placed = false;
        log_reads = true;
    }

    std::mutex mutex;
    bool log_reads = true;
    std::map<NumberKey, double> numbers;
    std::map<NumberKey, double> motions;  // change per frame
    std::map<std::pair<DWORD, int>, ByteVariable> byte_variables;
    std::map<DWORD, LATLONALT> positions;
    std::map<NumberKey, Bytes24> triples;
    std::map<std::string, Property> properties;
    std::map<DWORD, double> property_numbers;
    std::map<DWORD, std::string> property_texts;
    std::map<DWORD, Bytes24> property_triples;
    LATLONALT current_position{};
    standin::systems::Systems systems = standin::systems::airborne();
    int ai_test = 0;
    bool with_controller = false;
    Controller controller;
    std::vector<std::array<unsigned char, 36>> resets;
    bool placed = false;
    double placed_position[3]{};
    double placed_orientation[3]{};
    int placed_on_ground = 0;
};

SimObject g_object;

STANDIN_READ_PATH int SimObject::ReadNumber(DWORD variable, int units, double* value, int index) {
    if (standin::flight::read_number(variable, units, index, value)) return 0;
    if (standin::ambient::holds(variable))
        return standin::ambient::read(CurrentPosition(), variable, units, index, value) ? 0 : 1;
    std::lock_guard<std::mutex> lock(mutex);
    if (systems.read(variable, units, index, value)) return 0;
    const auto it = numbers.find({variable, units, index});
    const int result = it == numbers.end() ? 1 : 0;
    if (result == 0) *value = it->second;
    log_read("ReadNumber(%lu, %d, %d) = %d", variable, units, index, result);
    return result;
}

STANDIN_READ_PATH int SimObject::ReadPosition(DWORD variable, LATLONALT* position, int index) {
    if (standin::flight::read_position(variable, index, position)) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = positions.find(variable);
    const int result = it == positions.end() ? 1 : 0;
    if (result == 0) *position = it->second;
    log_read("ReadPosition(%lu, %d) = %d", variable, index, result);
    return result;
}

STANDIN_READ_PATH int SimObject::Read24InUnits(DWORD variable, int units, void* out24, int index) {
    if (standin::flight::read_24(variable, units, index, out24)) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = triples.find({variable, units, index});
    const int result = it == triples.end() ? 1 : 0;
    if (result == 0) std::memcpy(out24, it->second.data(), 24);
    log_read("Read24InUnits(%lu, %d, %d) = %d", variable, units, index, result);
    return result;
}

void Controller::Reset(const void* record36, DWORD airspeed, DWORD on_ground, DWORD flag) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    std::array<unsigned char, 36> copy;
    std::memcpy(copy.data(), record36, 36);
    g_object.resets.push_back(copy);
    standin::log_call("aircraft", "AIController.Reset(%lu, %lu, %lu)", airspeed, on_ground, flag);
}

}  // namespace

MODULE_FUNCTION STANDIN_READ_PATH ISimObject* MODULE_CALL standin_aircraft_sim_object(void) { return &g_object; }
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_reset(void) { g_object.Reset(); }

namespace standin::flight {

Controls run_user_systems(double seconds, bool may_run) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.systems.run(seconds, may_run);
    return g_object.systems.controls();
}

void set_user_stall_warning(bool warns) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.systems.stall_warning = warns;
}

standin::systems::Systems user_systems() {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    return g_object.systems;
}

void set_user_systems(const standin::systems::Systems& systems) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.systems = systems;
}

void centre_user_controls() {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const standin::systems::Systems start = standin::systems::airborne();
    g_object.systems.throttle = start.throttle;
    g_object.systems.elevator = start.elevator;
    g_object.systems.aileron = start.aileron;
    g_object.systems.rudder = start.rudder;
    for (int i = 0; i < 2; ++i) g_object.systems.fuel[i] = start.fuel[i];  // and its tanks full again
}

}  // namespace standin::flight

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_event(DWORD event, DWORD data) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    return g_object.systems.act(event, data) ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_number(DWORD variable, int units, int index, double value) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.numbers[{variable, units, index}] = value;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_motion(DWORD variable, int units, int index,
                                                                    double per_frame) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    if (per_frame == 0.0)
        g_object.motions.erase({variable, units, index});
    else
        g_object.motions[{variable, units, index}] = per_frame;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_log_reads(BOOL log) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.log_reads = log != FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_advance(DWORD frames) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    for (const auto& [key, per_frame] : g_object.motions) g_object.numbers[key] += per_frame * frames;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_number(DWORD variable, int units, int index, double* value) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.numbers.find({variable, units, index});
    if (it == g_object.numbers.end()) return FALSE;
    *value = it->second;
    return TRUE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_define_bytes(DWORD variable, int index, int capacity,
                                                                      BOOL text, const void* initial) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    ByteVariable& v = g_object.byte_variables[{variable, index}];
    v.bytes.assign(capacity > 0 ? capacity : 1, 0);
    v.text = text != 0;
    v.read_only = false;
    if (initial && v.text) {
        const char* text = static_cast<const char*>(initial);
        const size_t length = strnlen(text, v.bytes.size() - 1);
        std::memcpy(v.bytes.data(), text, length);
    } else if (initial) {
        std::memcpy(v.bytes.data(), initial, v.bytes.size());
    }
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_read_only(DWORD variable, int index, BOOL read_only) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.byte_variables.find({variable, index});
    if (it != g_object.byte_variables.end()) it->second.read_only = read_only != FALSE;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_bytes(DWORD variable, int index, void* out, int size) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.byte_variables.find({variable, index});
    if (it == g_object.byte_variables.end()) return -1;
    const int n = static_cast<int>(it->second.bytes.size()) < size ? static_cast<int>(it->second.bytes.size()) : size;
    std::memcpy(out, it->second.bytes.data(), n);
    return n;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_position(DWORD variable, const LATLONALT* position) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.positions[variable] = *position;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_24(DWORD variable, int units, int index,
                                                                const void* bytes24) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    std::memcpy(g_object.triples[{variable, units, index}].data(), bytes24, 24);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_current_position(const LATLONALT* position) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.current_position = *position;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_ai(int ai_test, BOOL with_controller) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.ai_test = ai_test;
    g_object.with_controller = with_controller != 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_ai_reset_count(void) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    return static_cast<int>(g_object.resets.size());
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_ai_reset(int n, void* record36) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    if (n < 0 || n >= static_cast<int>(g_object.resets.size())) return FALSE;
    std::memcpy(record36, g_object.resets[n].data(), 36);
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_placed(double position[3], double orientation[3],
                                                                int* on_ground) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    if (!g_object.placed) return FALSE;
    std::memcpy(position, g_object.placed_position, sizeof g_object.placed_position);
    std::memcpy(orientation, g_object.placed_orientation, sizeof g_object.placed_orientation);
    *on_ground = g_object.placed_on_ground;
    return TRUE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_define_property(const char* name, int property_class, DWORD id,
                                                                        int index) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.properties[name ? name : ""] = Property{property_class, id, index};
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_number(DWORD id, double value) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    g_object.property_numbers[id] = value;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_property_number(DWORD id, double* value) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.property_numbers.find(id);
    if (it == g_object.property_numbers.end()) return FALSE;
    *value = it->second;
    return TRUE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_text(DWORD id, const char* text) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    std::string t = text ? text : "";
    if (t.size() > 1023) t.resize(1023);
    g_object.property_texts[id] = t;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_property_text(DWORD id, char* out, int size) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.property_texts.find(id);
    if (it == g_object.property_texts.end() || size <= 0) return -1;
    const int n = static_cast<int>(it->second.size()) < size - 1 ? static_cast<int>(it->second.size()) : size - 1;
    std::memcpy(out, it->second.data(), n);
    out[n] = 0;
    return n;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_24(DWORD id, const void* bytes24) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    std::memcpy(g_object.property_triples[id].data(), bytes24, 24);
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_property_24(DWORD id, void* out24) {
    std::lock_guard<std::mutex> lock(g_object.mutex);
    const auto it = g_object.property_triples.find(id);
    if (it == g_object.property_triples.end()) return FALSE;
    std::memcpy(out24, it->second.data(), 24);
    return TRUE;
}
