// Aircraft containers: the user's (id 1) and created ones, each with a
// simulation of plain variables and, on request, an AI controller.
#include <servprov.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "modules/graphics3d.h"
#include "standins/aircraft/ambient.hxx"
#include "standins/aircraft/attachments.hxx"
#include "standins/aircraft/control.h"
#include "standins/aircraft/flight_model.hxx"
#include "standins/aircraft/object_containers_control.h"
#include "standins/aircraft/systems.hxx"
#include "standins/aircraft/traffic_ai.hxx"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/aircraft/user_flight.hxx"
#include "standins/log/module_log.hxx"
#include "standins/simscheduler/control.h"
#include "standins/simscheduler/velalink_control.h"
#include "standins/support/control_events.hxx"
#include "standins/support/read_path.hxx"

namespace {

constexpr const char* kModule = "aircraft";
constexpr OBJID kUserId = 1;

// Variables and units codes of the aircraft and utility modules that a placement sets.
constexpr DWORD kVariableStructLatLonAlt = 28, kVariableAirspeedTrue = 104, kVariableAirspeedIndicated = 106,
                kVariableLatitude = 139, kVariableLongitude = 140, kVariableAltitude = 141, kVariablePitch = 143,
                kVariableBank = 144, kVariableHeading = 146,
                kVariableTitle = 500, kVariableAtcType = 501, kVariableAtcModel = 502, kVariableAtcId = 503,
                kVariableAtcFlightNumber = 504, kVariableAtcAirline = 505, kVariableOnGround = 151,
                kVariableVerticalSpeed = 149;
constexpr int kUnitsFeet = 1, kUnitsDegrees = 65, kUnitsRadians = 66, kUnitsFeetPerSecond = 74, kUnitsKnots = 85;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Degrees and feet as the world's fixed point (the low 16 bits zero).
LONGLONG fixed(double value) {
    return static_cast<LONGLONG>(static_cast<unsigned long long>(std::llround(value)) << 16);
}
LONGLONG fixed_latitude(double degrees) { return fixed(degrees * 7283052088.888889); }
LONGLONG fixed_longitude(double degrees) { return fixed(degrees * 11930464.711111112 * 65536.0); }
LONGLONG fixed_altitude(double feet) { return fixed(feet * 0.3048 * 65536.0); }

class Container;
std::map<OBJID, Container*> g_containers;  // alive, by id; main thread only
OBJID g_next_id = 2;
bool g_create_fails = false;
bool g_create_without_sim = false;
STANDIN_FLIGHT_PLAN_LISTENER g_flight_plan_listener = nullptr;
STANDIN_EVENT_LISTENER g_event_listener = nullptr;

// Lives as long as its simulation. Its hardpoints hold what was attached, with the rounds left; a
// round fired leaves its hardpoint (standin_aircraft_weapon_fire).
class WeaponSystem final : public IWeaponSystem {
public:
    struct Hardpoint {
        std::string title;
        DWORD rounds;
    };
    explicit WeaponSystem(OBJID owner) : owner_(owner) {}
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IUnknown || iid == kWeaponSystemId ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    HRESULT __stdcall AttachWeapon(DWORD hardpoint, const char* title, DWORD rounds, DWORD rounds_loaded,
                                   const char* text) override {
        standin::log_call(kModule, "AttachWeapon(%lu, %lu, %s, %lu, %lu, %s)", owner_, hardpoint,
                          standin::text_arg(title), rounds, rounds_loaded, standin::text_arg(text));
        if (!title || !*title) return E_INVALIDARG;
        if (hardpoints_.size() >= kMostHardpoints && !hardpoints_.count(hardpoint)) return E_OUTOFMEMORY;
        hardpoints_[hardpoint] = {std::string(title, strnlen(title, 255)), rounds_loaded};
        return S_OK;
    }
    HRESULT __stdcall ClearAllWeapons() override {
        standin::log_call(kModule, "ClearAllWeapons(%lu)", owner_);
        hardpoints_.clear();
        return S_OK;
    }
    HRESULT __stdcall SetOwnerText(const char* text) override {
        standin::log_call(kModule, "SetOwnerText(%lu, %s)", owner_, standin::text_arg(text));
        owner_text_ = text ? std::string(text, strnlen(text, 255)) : std::string();
        return S_OK;
    }
    HRESULT __stdcall SetSourceText(const SIM_STRING* text) override {
        standin::log_call(kModule, "SetSourceText(%lu, %s/%lu)", owner_, text ? standin::text_arg(text->text) : "null",
                          text ? text->length : 0);
        return S_OK;
    }

    // Takes a round from the hardpoint: false when it holds none.
    bool fire(DWORD hardpoint, Hardpoint* fired) {
        auto it = hardpoints_.find(hardpoint);
        if (it == hardpoints_.end() || it->second.rounds == 0) return false;
        --it->second.rounds;
        *fired = it->second;
        return true;
    }
    const std::string& owner_text() const { return owner_text_; }

private:
    static constexpr size_t kMostHardpoints = 64;
    OBJID owner_;
    std::map<DWORD, Hardpoint> hardpoints_;
    std::string owner_text_;
};

standin::TrafficAI* flying_controller(OBJID owner);

// What a created object's simulation is told (its placement, its variables) is what it
// reports through its datums (defined with the containers below).
void mirror_placement(OBJID owner, const double* lla, const double* attitude);
void mirror_sim_var(OBJID owner, DWORD variable, DWORD units, double value);
// The event acts on the object's systems, where it is an aircraft.
void systems_act(OBJID owner, DWORD event, DWORD data);
// A client set a control of the created aircraft: a non-ATC AI lets go of it, and its controls fly it.
void controls_taken(OBJID owner);

class Sim : public ISim, public IObjectOwner {
public:
    explicit Sim(OBJID owner) : owner_(owner), weapons_(owner) {}
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *out = static_cast<ISim*>(this);
        AddRef();
        return S_OK;
    }
    // Lives as long as its container.
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    HRESULT __stdcall SetSimVar(DWORD variable, DWORD units, double value, DWORD index) override {
        standin::log_call(kModule, "SetSimVar(%lu, %lu, %lu, %.17g, %lu)", owner_, variable, units, value, index);
        variables_[{variable, units, index}] = value;
        if (index == 0) mirror_sim_var(owner_, variable, units, value);
        return S_OK;
    }
    HRESULT __stdcall GetSimVar(DWORD variable, DWORD units, double* value, DWORD index) override {
        if (!value) return E_POINTER;
        auto it = variables_.find({variable, units, index});
        *value = it == variables_.end() ? 0.0 : it->second;
        return it == variables_.end() ? E_FAIL : S_OK;
    }
    HRESULT __stdcall QueryService(REFGUID service, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (service == kObjectOwnerServiceId && iid == kObjectOwnerIid) {
            *out = static_cast<IObjectOwner*>(this);
            return S_OK;
        }
        if (service == kWeaponSystemId && iid == kWeaponSystemId && has_weapons_) {
            *out = static_cast<IWeaponSystem*>(&weapons_);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT __stdcall SetPositionAttitude(const double* lla, const double* attitude, DWORD on_ground,
                                          DWORD reserved) override {
        if (!lla || !attitude) return E_POINTER;
        standin::log_call(kModule, "SetPositionAttitude(%lu, {%.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}, %lu, %lu)",
                          owner_, lla[0], lla[1], lla[2], attitude[0], attitude[1], attitude[2], on_ground, reserved);
        mirror_placement(owner_, lla, attitude);
        return S_OK;
    }
    HRESULT __stdcall DeliverEvent(DWORD event, DWORD data, DWORD reserved) override {
        standin::log_call(kModule, "DeliverEvent(object %lu, 0x%lX, %lu, %lu)", owner_, event, data, reserved);
        systems_act(owner_, event, data);
        if (g_event_listener) g_event_listener(owner_, event, data);
        return S_OK;
    }
    HRESULT __stdcall SetOwner(DWORD kind, OBJID owner, DWORD reserved) override {
        standin::log_call(kModule, "SetOwner(%lu, %lu, %lu, %lu)", owner_, kind, owner, reserved);
        return S_OK;
    }
    // The user's simulation is where its flight is, once that started.
    const SIM_POSITION* __stdcall GetPosition() override {
        if (position_missing_) return nullptr;
        LATLONALT flown;
        if (owner_ == kUserId && standin::flight::current_position(&flown))
            position_ = SIM_POSITION{flown.lat, flown.lon, flown.alt};
        return &position_;
    }
    double __stdcall GetPitch() override { return flown_attitude(0); }
    double __stdcall GetBank() override { return flown_attitude(1); }
    double __stdcall GetHeading() override { return flown_attitude(2); }
    DWORD __stdcall GetNetworkMode() override { return net_mode_; }
    HRESULT __stdcall AttachChild(SIM_VECTOR parent_offset, SIM_VECTOR parent_rotation, ISim* child,
                                  SIM_VECTOR child_offset, SIM_VECTOR child_rotation) override {
        // Every simulation of this module is a Sim.
        const OBJID child_id = child ? static_cast<Sim*>(child)->owner_ : 0;
        const HRESULT result =
            !child ? E_POINTER
            : standin::attachments::attach(owner_, child_id, parent_offset, parent_rotation, child_offset,
                                           child_rotation)
                ? S_OK
                : E_INVALIDARG;
        standin::log_call(kModule, "AttachChild(%lu, %s, %s, %lu, %s, %s)", owner_, text(parent_offset).c_str(),
                          text(parent_rotation).c_str(), child_id, text(child_offset).c_str(),
                          text(child_rotation).c_str());
        return result;
    }
    HRESULT __stdcall ReleaseAttached(OBJID child) override {
        const HRESULT result = standin::attachments::release(owner_, child) ? S_OK : S_FALSE;
        standin::log_call(kModule, "ReleaseAttached(%lu, %lu)", owner_, child);
        return result;
    }
    HRESULT __stdcall AttachSecondarySim(REFGUID sim, const char* parameters, DWORD variable_count) override {
        standin::log_call(kModule, "AttachSecondarySim(%lu, %08lX, %s, %lu)", owner_, sim.Data1,
                          standin::text_arg(parameters), variable_count);
        return S_OK;
    }
    HRESULT __stdcall DetachSecondarySim(REFGUID sim) override {
        standin::log_call(kModule, "DetachSecondarySim(%lu, %08lX)", owner_, sim.Data1);
        return S_OK;
    }
    void place(const SIM_POSITION& position, double pitch, double bank, double heading, DWORD net_mode) {
        position_ = position;
        attitude_ = {pitch, bank, heading};
        net_mode_ = net_mode;
    }
    bool get(DWORD variable, DWORD units, double* value) const {
        auto it = variables_.find({variable, units, 0});
        if (it == variables_.end()) return false;
        *value = it->second;
        return true;
    }

    void remove_weapons() { has_weapons_ = false; }
    WeaponSystem* weapons() { return has_weapons_ ? &weapons_ : nullptr; }
    void set_position_missing(bool missing) { position_missing_ = missing; }

private:
    OBJID owner_;
    std::map<std::tuple<DWORD, DWORD, DWORD>, double> variables_;
    WeaponSystem weapons_;
    bool has_weapons_ = true;
    SIM_POSITION position_ = {};
    bool position_missing_ = false;
    std::array<double, 3> attitude_ = {};  // pitch, bank, heading
    DWORD net_mode_ = 0;

    double flown_attitude(int which) {
        double a[3];
        if (owner_ == kUserId && standin::flight::attitude(&a[0], &a[1], &a[2])) attitude_ = {a[0], a[1], a[2]};
        return attitude_[which];
    }
    static std::string text(const SIM_VECTOR& v) { return standin::format("{%g, %g, %g}", v.x, v.y, v.z); }
};

// Named attach points with their transforms; lives as long as its container.
class AttachPoints final : public IAttachPoints {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IUnknown || iid == kAttachPointIid ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    BOOL __stdcall GetTransform(DWORD_PTR handle, float* matrix) override {
        if (!matrix || handle == 0 || handle > points_.size()) return FALSE;
        std::copy(points_[handle - 1].second.begin(), points_[handle - 1].second.end(), matrix);
        return TRUE;
    }
    BOOL __stdcall FindByName(const char* name, DWORD_PTR* handle) override {
        for (size_t i = 0; name && handle && i < points_.size(); ++i)
            if (points_[i].first == name) {
                *handle = i + 1;
                return TRUE;
            }
        return FALSE;
    }
    void add(const char* name, const float* matrix) {
        std::array<float, 16> m;
        std::copy(matrix, matrix + 16, m.begin());
        points_.emplace_back(name, m);
    }
    bool offered = true;

private:
    std::vector<std::pair<std::string, std::array<float, 16>>> points_;
};

using standin::unit_scale;
using standin::UnitScale;

// The bytes an identity text may take with its NUL when a client writes it; 0: the text is the
// container's and cannot be written.
size_t writable_capacity(DWORD variable) {
    if (variable == kVariableAtcAirline) return standin::flight::kAirlineCapacity;
    return variable == kVariableAtcId || variable == kVariableAtcFlightNumber ? standin::flight::kIdentityCapacity : 0;
}

// A further object's simulation: numbers by (variable, units, index), its identity texts (its
// title, ATC ID, flight number and airline, and the ATC type and model of an aircraft the module holds),
// and its position structure, which is where its position variables say; everything else fails.
// A number last written in a unit of a kind (length, angle, speed) reads in any unit of it.
class NumberSim final : public ISimObject {
public:
    NumberSim(OBJID owner, const std::string& title, bool aircraft) : owner_(owner), aircraft_(aircraft) {
        texts_[kVariableTitle] = title;
        texts_[kVariableAtcId] = "";
        texts_[kVariableAtcFlightNumber] = "";
        texts_[kVariableAtcAirline] = "";
        const char *type = nullptr, *model = nullptr;
        if (standin::flight::known_aircraft(title.c_str(), &type, &model)) {
            texts_[kVariableAtcType] = type;
            texts_[kVariableAtcModel] = model;
        }
    }
    int ReadNumber(DWORD variable, int units, double* value, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        if ((ground_clamped_ || on_ground_) && variable == kVariableOnGround && index == 0 && value) {
            *value = 1.0;
            return 0;
        }
        if (aircraft_ && value && systems_.read(variable, units, index, value)) return 0;
        if (standin::ambient::holds(variable))
            return value && standin::ambient::read(position, variable, units, index, value) ? 0 : 1;
        return read_locked(variable, units, value, index) ? 0 : 1;
    }
    // A text is read whole, with its NUL, or not at all.
    int ReadBytes(DWORD variable, void* buffer, int size, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = texts_.find(variable);
        if (it == texts_.end() || index != 0 || !buffer || size < 0 ||
            it->second.size() + 1 > static_cast<size_t>(size))
            return 1;
        std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return 0;
    }
    // The module's own setting of an identity text (the traffic module's tail and flight numbers).
    bool set_text(DWORD variable, const char* text) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = texts_.find(variable);
        if (it == texts_.end() || !text) return false;
        it->second = text;
        return true;
    }
    int ReadPosition(DWORD variable, LATLONALT* out, int index) override {
        if (variable != kVariableStructLatLonAlt || index != 0 || !out) return 1;
        std::lock_guard<std::mutex> lock(mutex);
        *out = position;
        return 0;
    }
    int Read24InUnits(DWORD, int, void*, int) override { return 1; }
    // A value that would read infinite or NaN in a unit of its kind is refused.
    int WriteNumber(DWORD variable, int units, double value, int index) override {
        std::unique_lock<std::mutex> lock(mutex);
        // A text takes no number, and the weather around the object is not the object's to change.
        if (texts_.count(variable) || standin::ambient::holds(variable)) return 1;
        if (const int set = aircraft_ ? systems_.write(variable, units, index, value) : -1; set >= 0) {
            using namespace standin::systems;
            if (set != 0 || (variable != kThrottle && variable != kElevator && variable != kAileron &&
                             variable != kRudder))
                return set;
            controls_taken_ = true;  // the throttle or a surface
            lock.unlock();
            controls_taken(owner_);
            return 0;
        }
        if (ground_clamped_ && variable == kVariableAltitude && index == 0) value = ground_here_locked();  // held on it
        if (!write_locked(variable, units, value, index)) return 1;
        if (index == 0 && (variable == kVariableLatitude || variable == kVariableLongitude ||
                           variable == kVariableAltitude))
            follow_position_variables();
        return 0;
    }
    // The four writes of a placement (degrees, feet, radians; pitch and bank too where given) under one lock;
    // the position follows once, as it would after the last of them.
    void write_placement(double latitude, double longitude, double altitude_feet, double heading_radians,
                         const double* pitch_bank = nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ground_clamped_) altitude_feet = standin::flight::ground_feet_at(latitude, longitude);
        const bool latitude_written = write_locked(kVariableLatitude, kUnitsDegrees, latitude, 0);
        const bool longitude_written = write_locked(kVariableLongitude, kUnitsDegrees, longitude, 0);
        const bool altitude_written = write_locked(kVariableAltitude, kUnitsFeet, altitude_feet, 0);
        write_locked(kVariableHeading, kUnitsRadians, heading_radians, 0);
        if (pitch_bank) {
            write_locked(kVariablePitch, kUnitsRadians, pitch_bank[0], 0);
            write_locked(kVariableBank, kUnitsRadians, pitch_bank[1], 0);
        }
        if (latitude_written || longitude_written || altitude_written) follow_position_variables();
    }
    // Only the ATC ID and the flight number take a client's text, one that ends within their bytes.
    int WriteBytes(DWORD variable, const void* data, int index) override {
        const size_t capacity = writable_capacity(variable);
        const void* nul = capacity && index == 0 && data ? std::memchr(data, 0, capacity) : nullptr;
        if (!nul) return 1;
        std::lock_guard<std::mutex> lock(mutex);
        texts_[variable].assign(static_cast<const char*>(data), static_cast<const char*>(nul));
        return 0;
    }
    LATLONALT CurrentPosition() override {
        std::lock_guard<std::mutex> lock(mutex);
        return position;
    }
    // Driven through its AI controller while that flies it.
    int AITest() override { return flying_controller(owner_) ? 1 : 0; }
    IAIController* AIController() override { return flying_controller(owner_); }
    // Position: longitude (radians), altitude (feet), latitude (radians); orientation: pitch, heading, bank.
    void Place(const double* at, const double* orientation, int, int) override {
        if (at && orientation) mirror_placement(owner_, at, orientation);
    }
    int PropertyLookup(int, const char*, DWORD*, int*) override { return -1; }
    int PropertyReadText(DWORD, char*, int, int) override { return -1; }
    int PropertyRead24(DWORD, int, void*, int) override { return -1; }
    int PropertyReadNumber(DWORD, int, double*, int) override { return -1; }
    int PropertyWriteText(DWORD, const char*, int) override { return -1; }
    int PropertyWrite24(DWORD, int, const void*, int) override { return -1; }
    int PropertyWriteNumber(DWORD, int, double, int) override { return -1; }

    void set_position(const LATLONALT& at) {
        std::lock_guard<std::mutex> lock(mutex);
        position = at;
    }
    // Clamped, the object is on the ground (the scenery's elevation where it is) and every move keeps it there.
    void set_ground_clamp(bool clamped) {
        std::lock_guard<std::mutex> lock(mutex);
        ground_clamped_ = clamped;
        if (!clamped) return;
        write_locked(kVariableAltitude, kUnitsFeet, ground_here_locked(), 0);
        follow_position_variables();
    }
    bool ground_clamped() {
        std::lock_guard<std::mutex> lock(mutex);
        return ground_clamped_;
    }
    // True when it took one of the controls (the throttle or a surface).
    bool act(DWORD event, DWORD data) {
        using namespace standin::controls;
        std::lock_guard<std::mutex> lock(mutex);
        if (!aircraft_ || !systems_.act(event, data)) return false;
        for (uint32_t control : {kThrottleFull, kThrottleCut, kThrottleSet, kElevatorSet, kAileronSet, kRudderSet})
            if (event == control) return controls_taken_ = true;
        return false;
    }
    bool flown_by_controls() {
        std::lock_guard<std::mutex> lock(mutex);
        return controls_taken_;
    }
    // A step of its flight by its controls (flight_model.hxx) and of its systems, from what its variables hold, in
    // the wind it last looked up (with look_up_wind, where it is now); on the scenery's ground it lands, or crashes
    // there: true when it crashed in this step.
    bool fly(double seconds, bool look_up_wind) {
        namespace model = standin::flight_model;
        std::lock_guard<std::mutex> lock(mutex);
        if (crashed_) return false;
        model::State s;
        read_locked(kVariableLatitude, kUnitsDegrees, &s.latitude, 0);
        read_locked(kVariableLongitude, kUnitsDegrees, &s.longitude, 0);
        read_locked(kVariableAltitude, kUnitsFeet, &s.altitude_feet, 0);
        read_locked(kVariableHeading, kUnitsDegrees, &s.heading, 0);
        read_locked(kVariablePitch, kUnitsDegrees, &s.pitch, 0);
        read_locked(kVariableBank, kUnitsDegrees, &s.bank, 0);
        read_locked(kVariableAirspeedTrue, kUnitsKnots, &s.true_airspeed, 0);
        if (look_up_wind) standin::ambient::wind(position, &wind_east_, &wind_north_);
        s.wind_east = wind_east_, s.wind_north = wind_north_;
        systems_.run(seconds, true);
        const model::Controls c = systems_.controls();
        // Its first step: one at the ground's level (within a foot) stands there, as a placement there does.
        if (!flown_ && s.altitude_feet <= standin::flight::ground_feet_at(s.latitude, s.longitude) + kStandsWithinFeet)
            on_ground_ = true;
        flown_ = true;
        const bool on_ground = ground_clamped_ || on_ground_;
        model::fly_from_attitude(s);
        model::fly(s, c, seconds, on_ground);
        const double ground = standin::flight::ground_feet_at(s.latitude, s.longitude);
        if (s.altitude_feet <= ground || ground_clamped_) {
            crashed_ = !on_ground && !model::lands(s, c);
            on_ground_ = true;
            s.altitude_feet = ground;
            s.pitch = s.bank = s.vertical_speed = 0.0;
            if (crashed_) s.true_airspeed = 0.0;
        } else {
            on_ground_ = false;  // lifted off
        }
        systems_.stall_warning = model::stalls(s, c, on_ground_);
        write_locked(kVariableLatitude, kUnitsDegrees, s.latitude, 0);
        write_locked(kVariableLongitude, kUnitsDegrees, s.longitude, 0);
        write_locked(kVariableAltitude, kUnitsFeet, s.altitude_feet, 0);
        write_locked(kVariableHeading, kUnitsDegrees, s.heading, 0);
        write_locked(kVariablePitch, kUnitsDegrees, s.pitch, 0);
        write_locked(kVariableBank, kUnitsDegrees, s.bank, 0);
        write_locked(kVariableAirspeedTrue, kUnitsKnots, s.true_airspeed, 0);
        write_locked(kVariableAirspeedIndicated, kUnitsKnots, s.true_airspeed, 0);
        write_locked(kVariableVerticalSpeed, kUnitsFeetPerSecond, s.vertical_speed, 0);
        follow_position_variables();
        return crashed_;
    }

private:
    // A value that would read infinite or NaN in a unit of its kind is refused (false).
    bool write_locked(DWORD variable, int units, double value, int index) {
        const UnitScale given = unit_scale(units);
        if (!standin::finite_in_every_unit(value, units)) return false;
        if (given.kind >= 0) {
            // The other units of the kind go stale: they are read from this value now. Only the variable's own
            // entries are looked at, and the value of these units is written in place.
            const int kind = given.kind;
            for (auto it = numbers.lower_bound({variable, INT_MIN, INT_MIN});
                 it != numbers.end() && std::get<0>(it->first) == variable;)
                it = std::get<2>(it->first) == index && std::get<1>(it->first) != units &&
                             unit_scale(std::get<1>(it->first)).kind == kind
                         ? numbers.erase(it)
                         : std::next(it);
            measures[{variable, index}] = {units, value};
        }
        numbers[{variable, units, index}] = value;
        return true;
    }
    // The ground's elevation (feet) where the object is now.
    double ground_here_locked() const {
        double latitude = 0, longitude = 0;
        read_locked(kVariableLatitude, kUnitsDegrees, &latitude, 0);
        read_locked(kVariableLongitude, kUnitsDegrees, &longitude, 0);
        return standin::flight::ground_feet_at(latitude, longitude);
    }
    bool read_locked(DWORD variable, int units, double* value, int index) const {
        auto found = numbers.find({variable, units, index});
        if (found != numbers.end()) {
            *value = found->second;
            return true;
        }
        const UnitScale asked = unit_scale(units);
        auto latest = measures.find({variable, index});
        if (asked.kind < 0 || latest == measures.end()) return false;
        const UnitScale given = unit_scale(latest->second.first);
        if (given.kind != asked.kind) return false;
        *value = latest->second.second * given.scale / asked.scale;
        return true;
    }
    // The position structure follows the position variables once all three are known.
    void follow_position_variables() {
        double latitude = 0, longitude = 0, feet = 0;
        if (read_locked(kVariableLatitude, kUnitsDegrees, &latitude, 0) &&
            read_locked(kVariableLongitude, kUnitsDegrees, &longitude, 0) &&
            read_locked(kVariableAltitude, kUnitsFeet, &feet, 0) && std::fabs(latitude) <= 90.0 &&
            std::fabs(feet) < 1.0e9)
            position = LATLONALT{fixed_latitude(latitude), fixed_longitude(std::remainder(longitude, 360.0)),
                                 fixed_altitude(feet)};
    }

    OBJID owner_;
    bool aircraft_;  // with systems: an airplane or a helicopter
    standin::systems::Systems systems_;
    std::map<DWORD, std::string> texts_;  // by variable, index 0
    bool ground_clamped_ = false;
    static constexpr double kStandsWithinFeet = 1.0;
    bool controls_taken_ = false, flown_ = false, on_ground_ = false, crashed_ = false;
    double wind_east_ = 0, wind_north_ = 0;  // metres per second
    std::mutex mutex;
    std::map<std::tuple<DWORD, int, int>, double> numbers;
    std::map<std::pair<DWORD, int>, std::pair<int, double>> measures;  // (variable, index) -> last (units, value)
    LATLONALT position{};
};

// Categories of created containers by title; any other title is an airplane.
std::map<std::string, std::string> g_title_categories;

std::string category_of_title(const std::string& title) {
    auto it = g_title_categories.find(title);
    return it == g_title_categories.end() ? "Airplane" : it->second;
}

// The simulation as the world's searches and object events see it: its category and id.
class Category final : public ISimCategory {
public:
    Category(OBJID id, std::string name) : id_(id), name(std::move(name)) {}
    BOOL __stdcall IsCategory(const char* asked) override { return asked && name == asked; }
    OBJID __stdcall GetObjectId() override { return id_; }

private:
    OBJID id_;

public:
    std::string name;
};

class Container final : public IAircraftContainer,
                        public IWorldObjectAccess,
                        public IServiceProvider,
                        public IWorldSimObject {
public:
    Container(OBJID id, std::string title)
        : id_(id), title_(std::move(title)), sim_(id), category_(id, category_of_title(title_)) {
        g_containers[id] = this;
    }
    ~Container() {
        if (controller_) controller_->Release();
        g_containers.erase(id_);
    }
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown) *out = static_cast<IAircraftContainer*>(this);
        else if (iid == kWorldObjectAccessIid) *out = static_cast<IWorldObjectAccess*>(this);
        else if (iid == IID_IServiceProvider) *out = static_cast<IServiceProvider*>(this);
        else if (iid == kWorldSearchIid || iid == kWorldSimObjectIid) *out = static_cast<IWorldSimObject*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ++count_; }
    ULONG __stdcall Release() override {
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    OBJID* __stdcall GetObjectId(OBJID* id) override {
        if (id) *id = id_;
        return id;
    }
    HRESULT __stdcall RegisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener,
                                              DWORD) override {
        if (!listener) return E_POINTER;
        for (const auto& known : listeners_)
            if (known.first == listener_id && known.second == listener) return S_FALSE;
        listeners_.emplace_back(listener_id, listener);
        return S_OK;
    }
    HRESULT __stdcall UnregisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener) override {
        auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(GUID(listener_id), listener));
        if (it == listeners_.end()) return S_FALSE;
        listeners_.erase(it);
        return S_OK;
    }
    void __stdcall NotifyRemoved() override {
        AddRef();  // a listener may drop the last other reference
        const auto listeners = listeners_;  // listeners unregister while told
        for (const auto& entry : listeners) entry.second->OnObjectRemoved(static_cast<IAircraftContainer*>(this));
        Release();
    }
    void __stdcall SetGroundClamp(DWORD clamp) override {
        standin::log_call(kModule, "SetGroundClamp(%lu, %lu)", id_, clamp);
        if (NumberSim* sim = datums()) {
            sim->set_ground_clamp(clamp != 0);
            if (clamp) position_.alt = sim->CurrentPosition().alt;
        }
    }
    void __stdcall SetClientCreated(DWORD mark) override {
        standin::log_call(kModule, "SetClientCreated(%lu, %lu)", id_, mark);
    }
    ISim* __stdcall GetSim() override { return has_sim_ ? &sim_ : nullptr; }
    IContainerAIController* __stdcall GetAIController() override {
        if (controller_) controller_->AddRef();
        return controller_;
    }
    ISimObject* __stdcall GetSimObject() override;
    void __stdcall GetPosition(LATLONALT* position) override {
        *position = id_ == kUserId ? standin_aircraft_sim_object()->CurrentPosition()
                    : datums_          ? datums_->CurrentPosition()
                                       : position_;
    }
    void place_at(const LATLONALT& position) {
        position_ = position;
        if (datums_) datums_->set_position(position);
    }
    // Placed at a position (degrees, feet) and heading (radians): where it is, and what its
    // position datums read.
    void placed(double latitude, double longitude, double altitude_feet, double heading_radians,
                const double* pitch_bank = nullptr) {
        if (NumberSim* sim = datums(); sim && sim->ground_clamped())
            altitude_feet = standin::flight::ground_feet_at(latitude, longitude);
        place_at(LATLONALT{fixed_latitude(latitude), fixed_longitude(longitude), fixed_altitude(altitude_feet)});
        if (NumberSim* sim = datums())
            sim->write_placement(latitude, longitude, altitude_feet, heading_radians, pitch_bank);
    }
    NumberSim* datums() { return has_sim_ && id_ != kUserId ? static_cast<NumberSim*>(GetSimObject()) : nullptr; }
    void __stdcall DropAIController(DWORD reserved) override {
        standin::log_call(kModule, "DropAIController(%lu, %lu)", id_, reserved);
        if (controller_) controller_->Release();
        controller_ = nullptr;
    }
    IWorldObject* __stdcall GetWorldObject() override { return static_cast<IAircraftContainer*>(this); }
    ISimCategory* __stdcall GetSimCategory() override { return has_sim_ ? &category_ : nullptr; }
    void __stdcall GetWorldPosition(LATLONALT* position) override { GetPosition(position); }
    void set_category(const char* name) { category_.name = name ? name : ""; }
    HRESULT __stdcall QueryService(REFGUID service, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (service != kAttachPointServiceId || !attach_points_.offered) return E_NOINTERFACE;
        return attach_points_.QueryInterface(iid, out);
    }
    AttachPoints& attach_points() { return attach_points_; }

    void give_controller(bool atc) {
        if (controller_) controller_->Release();
        controller_ = new standin::TrafficAI(id_, atc);
    }
    standin::TrafficAI* controller() { return controller_; }
    void remove_sim() { has_sim_ = false; }
    void set_sim(bool present) { has_sim_ = present; }
    Sim& sim() { return sim_; }

private:
    ULONG count_ = 1;
    OBJID id_;
    std::string title_;
    Sim sim_;
    bool has_sim_ = true;
    AttachPoints attach_points_;
    standin::TrafficAI* controller_ = nullptr;
    std::unique_ptr<NumberSim> datums_;
    LATLONALT position_{};
    std::vector<std::pair<GUID, IObjectRemovalListener*>> listeners_;
    Category category_;
};

STANDIN_READ_PATH ISimObject* __stdcall Container::GetSimObject() {
    if (!has_sim_) return nullptr;
    if (id_ == kUserId) return standin_aircraft_sim_object();
    if (!datums_) {
        const bool aircraft = category_.name == "Airplane" || category_.name == "Helicopter";
        datums_ = std::make_unique<NumberSim>(id_, title_, aircraft);
        datums_->set_position(position_);
    }
    return datums_.get();
}

void mirror_placement(OBJID owner, const double* lla, const double* attitude) {
    auto it = g_containers.find(owner);
    if (owner == kUserId || it == g_containers.end()) return;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(lla[i] / kRadiansPerDegree) || !std::isfinite(attitude[i])) return;  // not a place
    it->second->placed(lla[2] / kRadiansPerDegree, lla[0] / kRadiansPerDegree, lla[1], attitude[1]);
}

// The airspeed it is given is its true and its indicated airspeed.
void mirror_sim_var(OBJID owner, DWORD variable, DWORD units, double value) {
    auto it = g_containers.find(owner);
    NumberSim* sim = owner == kUserId || it == g_containers.end() ? nullptr : it->second->datums();
    if (!sim) return;
    sim->WriteNumber(variable, static_cast<int>(units), value, 0);
    if (variable == kVariableAirspeedIndicated)
        sim->WriteNumber(kVariableAirspeedTrue, static_cast<int>(units), value, 0);
}

void systems_act(OBJID owner, DWORD event, DWORD data) {
    if (standin_simscheduler_rate_event(event, data)) return;  // the simulation's rate, whichever object hears it
    if (owner == kUserId) {
        standin_aircraft_user_event(event, data);
        return;
    }
    auto it = g_containers.find(owner);
    NumberSim* sim = it == g_containers.end() ? nullptr : it->second->datums();
    if (sim && sim->act(event, data)) controls_taken(owner);
}

// At every simulation frame, the created aircraft that their controls fly. Each looks up the wind where it is once
// every kFramesAWindLookUp frames, in turn, so that a frame asks the weather for a few of them at most.
// One that crashed is taken out of the world, as the simulator removes a wreck ("ObjectRemoved").
void MODULE_CALL fly_created_aircraft() {
    constexpr unsigned kFramesAWindLookUp = 30;
    static unsigned frame = 0;
    ++frame;
    std::vector<OBJID> crashed;
    for (auto& [id, container] : g_containers)
        if (NumberSim* sim = container->datums(); sim && sim->flown_by_controls() && !flying_controller(id))
            if (sim->fly(1.0 / 30.0, (id + frame) % kFramesAWindLookUp == 0)) crashed.push_back(id);
    IWorld* world = crashed.empty() ? nullptr : scenedb_get_world();
    for (OBJID id : crashed) {
        standin::log_call(kModule, "created aircraft %lu crashed", id);
        if (IWorldObject* wreck = world ? world->FindObject(id) : nullptr) world->RemoveObject(wreck);
    }
}

void controls_taken(OBJID owner) {
    auto it = g_containers.find(owner);
    standin::TrafficAI* ai = it == g_containers.end() ? nullptr : it->second->controller();
    if (ai && ai->flying() && !ai->atc()) ai->ReleaseControl(0, 0);
    standin_simscheduler_add_frame_listener(fly_created_aircraft);
}

standin::TrafficAI* flying_controller(OBJID owner) {
    auto it = g_containers.find(owner);
    standin::TrafficAI* ai = it == g_containers.end() ? nullptr : it->second->controller();
    return ai && ai->flying() ? ai : nullptr;
}

Container* g_user = nullptr;  // lives for the process once made
bool g_user_present = true;

Container* user_container() {
    if (!g_user) g_user = new Container(kUserId, "User Aircraft");
    return g_user;
}

// The user's aircraft, the one every frame's readers ask for, is kept at hand rather than looked up.
STANDIN_READ_PATH Container* find(OBJID id) {
    if (id == kUserId) return g_user_present ? user_container() : nullptr;
    user_container();
    auto it = g_containers.find(id);
    return it == g_containers.end() ? nullptr : it->second;
}

}  // namespace

MODULE_FUNCTION IAircraftContainer* MODULE_CALL aircraft_create(const char* title, DWORD a, DWORD b, OBJID id,
                                                                DWORD c, DWORD net_mode, AIRCRAFT_CREATE_CALLBACK,
                                                                void*, DWORD d, DWORD e) {
    user_container();
    Container* created = nullptr;
    if (title && *title && !g_create_fails) created = new Container(g_next_id++, title);
    if (created && g_create_without_sim) created->set_sim(false);
    OBJID new_id = 0;
    if (created) created->GetObjectId(&new_id);
    standin::log_call(kModule, "aircraft_create(%s, %lu, %lu, %lu, %lu, %lu, %lu, %lu) = %lu", standin::text_arg(title),
                      a, b, id, c, net_mode, d, e, new_id);
    return created;
}

MODULE_FUNCTION STANDIN_READ_PATH IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id) { return find(id); }

MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void) { return g_user_present ? kUserId : 0; }

MODULE_FUNCTION IAircraftContainer* MODULE_CALL UserContainerGet(void) { return find(kUserId); }

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_create_fails(int fails) { g_create_fails = fails != 0; }

MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_set_text(OBJID id, DWORD variable, const char* text) {
    Container* container = id == kUserId ? nullptr : find(id);
    NumberSim* sim = container ? container->datums() : nullptr;
    return sim && sim->set_text(variable, text) ? 1 : 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_flight_plan_listener(STANDIN_FLIGHT_PLAN_LISTENER listener) {
    g_flight_plan_listener = listener;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_event_listener(STANDIN_EVENT_LISTENER listener) {
    g_event_listener = listener;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_create_without_sim(int without) {
    g_create_without_sim = without != 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_set_position_missing(OBJID id, int missing) {
    Container* container = find(id);
    if (container) container->sim().set_position_missing(missing != 0);
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_give_ai_controller(OBJID id, int with_flight_plan) {
    Container* container = find(id);
    if (container) container->give_controller(with_flight_plan != 0);
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_give_traffic_ai(OBJID id, BOOL atc) {
    Container* container = id == kUserId ? nullptr : find(id);
    if (container) container->give_controller(atc != FALSE);
    return container ? 1 : 0;
}

MODULE_FUNCTION STANDIN_TRAFFIC_AI* MODULE_CALL standin_aircraft_traffic_ai(OBJID id) {
    standin::TrafficAI* ai = flying_controller(id);
    return ai ? &ai->state() : nullptr;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_traffic_ai_waypoints(OBJID id, void* records, int max) {
    standin::TrafficAI* ai = flying_controller(id);
    if (!ai) return 0;
    const int count = static_cast<int>(ai->waypoints().size() / 72);
    if (records && max > 0) std::memcpy(records, ai->waypoints().data(), static_cast<size_t>(std::min(count, max)) * 72);
    return count;
}

STANDIN_FLIGHT_PLAN_LISTENER standin_aircraft_flight_plan_listener() { return g_flight_plan_listener; }

MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_sim(OBJID id) {
    Container* container = find(id);
    if (container) container->remove_sim();
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_weapon_system(OBJID id) {
    Container* container = find(id);
    if (container) container->sim().remove_weapons();
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_weapon_fire(OBJID id, DWORD hardpoint, char* title, int title_size,
                                                             char* owner_text, int owner_size) {
    Container* container = find(id);
    WeaponSystem* weapons = container && container->GetSim() ? container->sim().weapons() : nullptr;
    WeaponSystem::Hardpoint fired;
    if (!weapons || !weapons->fire(hardpoint, &fired)) return -1;
    if (title && title_size > 0) lstrcpynA(title, fired.title.c_str(), title_size);
    if (owner_text && owner_size > 0) lstrcpynA(owner_text, weapons->owner_text().c_str(), owner_size);
    return static_cast<int>(fired.rounds);
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_place(OBJID id, LONGLONG lat, LONGLONG lon, LONGLONG alt,
                                                      double pitch, double bank, double heading, DWORD net_mode) {
    Container* container = find(id);
    if (container) container->sim().place(SIM_POSITION{lat, lon, alt}, pitch, bank, heading, net_mode);
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_place_degrees(OBJID id, double latitude, double longitude,
                                                                       double altitude_feet, double heading_degrees) {
    Container* container = id == kUserId ? nullptr : find(id);
    if (container) container->placed(latitude, longitude, altitude_feet, heading_degrees * kRadiansPerDegree);
    return container ? 1 : 0;
}

namespace standin::attachments {
bool place_created(OBJID id, double latitude, double longitude, double feet, const double attitude[3]) {
    Container* container = id == kUserId ? nullptr : find(id);
    if (container) container->placed(latitude, longitude, feet, attitude[2], attitude);
    return container != nullptr;
}
}  // namespace standin::attachments

MODULE_FUNCTION int MODULE_CALL standin_aircraft_add_attach_point(OBJID id, const char* name, const float* matrix) {
    Container* container = find(id);
    if (container && name && matrix) container->attach_points().add(name, matrix);
    return container && name && matrix ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_attach_points(OBJID id) {
    Container* container = find(id);
    if (container) container->attach_points().offered = false;
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_set_sim_var(OBJID id, DWORD variable, DWORD units, double value) {
    Container* container = find(id);
    if (container) container->sim().SetSimVar(variable, units, value, 0);
    return container ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_get_sim_var(OBJID id, DWORD variable, DWORD units, double* value) {
    Container* container = find(id);
    return container && value && container->sim().get(variable, units, value) ? 1 : 0;
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_count(void) {
    user_container();
    return static_cast<int>(g_containers.size());
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_reset(void) {
    g_create_fails = false;
    g_create_without_sim = false;
    g_next_id = 2;
    for (const auto& alive : g_containers) g_next_id = std::max<OBJID>(g_next_id, alive.first + 1);
}

// Objects that tests place by id, beside those the library creates.
namespace {
std::vector<Container*> g_placed;

Container* place(OBJID id, bool with_simulation) {
    Container* container = find(id);
    if (!container) {
        container = new Container(id, "Placed Object");
        g_placed.push_back(container);
    }
    container->set_sim(with_simulation);
    return container;
}
}  // namespace

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_add(OBJID id, BOOL with_simulation) {
    place(id, with_simulation != FALSE);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_add(OBJID id, const LATLONALT* position,
                                                                BOOL with_simulation) {
    if (id == 0 || id == kUserId) return;
    place(id, with_simulation != FALSE)->place_at(position ? *position : LATLONALT{});
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_remove(OBJID id) {
    auto it = std::find_if(g_placed.begin(), g_placed.end(), [id](Container* c) {
        OBJID placed = 0;
        c->GetObjectId(&placed);
        return placed == id;
    });
    if (it == g_placed.end()) return;
    (*it)->Release();
    g_placed.erase(it);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_set_number(OBJID id, DWORD variable, int units,
                                                                       double value) {
    Container* container = find(id);
    if (NumberSim* sim = container ? container->datums() : nullptr) sim->WriteNumber(variable, units, value, 0);
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_container_number(OBJID id, DWORD variable, int units,
                                                                   double* value) {
    Container* container = find(id);
    NumberSim* sim = container ? container->datums() : nullptr;
    return sim && value && sim->ReadNumber(variable, units, value, 0) == 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_container_set(BOOL present) { g_user_present = present != FALSE; }

MODULE_FUNCTION void MODULE_CALL standin_aircraft_objects_reset(void) {
    for (Container* placed : g_placed) placed->Release();
    g_placed.clear();
    g_user_present = true;
    user_container()->set_sim(true);
    user_container()->set_category("Airplane");
    g_title_categories.clear();
    standin_aircraft_attachments_reset();
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_containers_reset(void) { standin_aircraft_objects_reset(); }

MODULE_FUNCTION void MODULE_CALL standin_aircraft_category_for_title(const char* title, const char* category) {
    if (!title) return;
    if (category)
        g_title_categories[title] = category;
    else
        g_title_categories.erase(title);
}

MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_set_category(OBJID id, const char* category) {
    Container* container = find(id);
    if (container) container->set_category(category);
    return container ? 1 : 0;
}
