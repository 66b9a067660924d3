// The generic vehicle manager: registrations of external simulations by GUID
// (one per GUID and kind), vehicles made through the aircraft-container
// module, and the vehicles' simulation: at every simulation frame each vehicle
// of a registered simulation is announced once (Create, then LocationChanged
// with where it stands), simulated (Simulate) while it exists, and given up
// (Destroy) once its container is gone, each callback as the registration's
// mask asks. Callbacks can also be fired through the control surface. Main
// thread only.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/aircraft.h"
#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"
#include "standins/simscheduler/velalink_control.h"
#include "standins/vehiclesim/control.h"
#include "standins/vehiclesim/weapons.hxx"

namespace {

constexpr const char* kModule = "vehiclesim";

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

struct Registration {
    DWORD callback_mask;
    DWORD define_id;
    IExternalSimCallbacks* callbacks;
};
using Registrations = std::map<GUID, Registration, GuidLess>;

// A vehicle made for a simulation, and whether its simulation was told of it.
struct Vehicle {
    GUID sim;
    OBJID id;
    std::string parameters;
    DWORD variable_count;
    DWORD replace_user;
    bool announced;
};

// An event delivered to a vehicle, which its simulation hears at the next frame.
struct VehicleEvent {
    OBJID id;
    DWORD event, data;
};
constexpr size_t kMostWaitingEvents = 256;  // of all vehicles together; past it an event is dropped

constexpr double kFrameSeconds = 1.0 / 30;  // the simulation scheduler's frame
constexpr DWORD kLatitude = STANDIN_SIMVAR_PLANE_LATITUDE, kLongitude = STANDIN_SIMVAR_PLANE_LONGITUDE,
                kAltitude = STANDIN_SIMVAR_PLANE_ALTITUDE;
constexpr int kDegrees = 65, kFeet = 1;

class Manager final : public IGenericVehicleManager {
public:
    HRESULT __stdcall RegisterExternalSim(REFGUID sim, DWORD mask, DWORD define_id,
                                          IExternalSimCallbacks* callbacks) override {
        return enter(primary_, "RegisterExternalSim", sim, mask, define_id, callbacks);
    }
    HRESULT __stdcall RegisterExternalSecondarySim(REFGUID sim, DWORD mask, DWORD define_id,
                                                   IExternalSimCallbacks* callbacks) override {
        return enter(secondary_, "RegisterExternalSecondarySim", sim, mask, define_id, callbacks);
    }
    HRESULT __stdcall UnregisterExternalSim(REFGUID sim) override {
        return leave(primary_, "UnregisterExternalSim", sim);
    }
    HRESULT __stdcall UnregisterExternalSecondarySim(REFGUID sim) override {
        return leave(secondary_, "UnregisterExternalSecondarySim", sim);
    }
    IAircraftContainer* __stdcall CreateVehicle(REFGUID sim, const char* parameters, DWORD variable_count,
                                                const char* title, DWORD replace_user) override {
        IAircraftContainer* vehicle =
            create_fails_ ? nullptr : aircraft_create(title, 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
        OBJID id = 0;
        if (vehicle) vehicle->GetObjectId(&id);
        if (vehicle && id) vehicles_.push_back({sim, id, parameters ? parameters : "", variable_count, replace_user, false});
        if (vehicle && replace_user) {  // the manager keeps the user's vehicle
            vehicle->AddRef();
            if (user_vehicle_) user_vehicle_->Release();
            user_vehicle_ = vehicle;
        }
        standin::log_call(kModule, "CreateVehicle(%08lX, %s, %lu, %s, %lu) = %lu", sim.Data1,
                          standin::text_arg(parameters), variable_count, standin::text_arg(title), replace_user, id);
        return vehicle;
    }

    // The registration of the GUID, primary first; null when there is none.
    const Registration* find(const GUID& sim) const {
        auto found = primary_.find(sim);
        if (found != primary_.end()) return &found->second;
        found = secondary_.find(sim);
        return found == secondary_.end() ? nullptr : &found->second;
    }
    int count() const { return int(primary_.size() + secondary_.size()); }
    void reset() {
        primary_.clear();
        secondary_.clear();
        vehicles_.clear();
        events_.clear();
        frame_ = 0;
        if (user_vehicle_) user_vehicle_->Release();
        user_vehicle_ = nullptr;
        present = true;
        create_fails_ = false;
    }
    bool present = true;
    bool create_fails_ = false;

    // One simulation frame of every vehicle. A callback waits for its client, whose messages are dispatched
    // meanwhile and may register, unregister or remove anything: each step looks its vehicle and its
    // registration up again. Then the events delivered since the last frame, in order.
    void frame() {
        ++frame_;
        std::vector<OBJID> ids;
        for (const Vehicle& v : vehicles_) ids.push_back(v.id);
        for (OBJID id : ids) step(id);
        std::vector<VehicleEvent> events;
        events.swap(events_);
        for (const VehicleEvent& e : events) hear(e);
    }
    // An event delivered to an object: its simulation hears it at the end of the next frame, when it is a
    // vehicle of a simulation that asks for events. False when it is not heard.
    bool deliver(OBJID id, DWORD event, DWORD data) {
        const Vehicle* v = vehicle(id);
        if (!v || !wants(*v, STANDIN_EXTSIM_EVENT)) return false;
        const bool kept = events_.size() < kMostWaitingEvents;
        if (kept) events_.push_back({id, event, data});
        standin::log_call(kModule, "vehicle event(%lu, 0x%lX, %lu)%s", id, event, data, kept ? "" : " dropped");
        return kept;
    }

private:
    Vehicle* vehicle(OBJID id) {
        for (Vehicle& v : vehicles_)
            if (v.id == id) return &v;
        return nullptr;
    }
    // The registration of the vehicle's simulation when its mask asks for that callback.
    const Registration* wants(const Vehicle& v, DWORD callback) const {
        const Registration* r = find(v.sim);
        return r && (r->callback_mask & callback) ? r : nullptr;
    }
    // The vehicle and its simulation may have gone since the event was delivered.
    void hear(const VehicleEvent& e) {
        const Vehicle* v = vehicle(e.id);
        if (!v || !ContainerByIdGet(e.id)) return;
        const GUID sim = v->sim;
        if (const Registration* r = wants(*v, STANDIN_EXTSIM_EVENT)) r->callbacks->Event(sim, e.id, e.event, e.data);
    }
    void step(OBJID id) {
        Vehicle* v = vehicle(id);
        if (!v) return;
        IAircraftContainer* container = ContainerByIdGet(id);
        if (!container) {  // removed: its simulation lets it go
            const Vehicle gone = *v;
            vehicles_.erase(vehicles_.begin() + (v - vehicles_.data()));
            if (const Registration* r = wants(gone, STANDIN_EXTSIM_DESTROY)) r->callbacks->Destroy(gone.sim, id);
            return;
        }
        if (!find(v->sim)) return;  // no simulation drives it (yet)
        if (!v->announced) {
            v->announced = true;
            const Vehicle made = *v;
            if (const Registration* r = wants(made, STANDIN_EXTSIM_CREATE))
                r->callbacks->Create(made.sim, id, made.variable_count, made.replace_user, made.parameters.c_str());
            container = ContainerByIdGet(id);
            ISimObject* object = container ? container->GetSimObject() : nullptr;
            if (!object || !vehicle(id)) return;
            double at[3] = {};  // latitude and longitude in degrees, altitude in feet
            object->ReadNumber(kLatitude, kDegrees, &at[0], 0);
            object->ReadNumber(kLongitude, kDegrees, &at[1], 0);
            object->ReadNumber(kAltitude, kFeet, &at[2], 0);
            if (const Registration* r = wants(made, STANDIN_EXTSIM_LOCATION_CHANGED))
                r->callbacks->LocationChanged(made.sim, id, at[0], at[1], at[2], 0, 0);
            if (!vehicle(id) || !ContainerByIdGet(id)) return;
        }
        const GUID sim = vehicle(id)->sim;
        if (const Registration* r = find(sim); r && (r->callback_mask & STANDIN_EXTSIM_SIMULATE))
            r->callbacks->Simulate(sim, id, kFrameSeconds, frame_, r->define_id);
    }

    static HRESULT enter(Registrations& to, const char* what, REFGUID sim, DWORD mask, DWORD define_id,
                         IExternalSimCallbacks* callbacks) {
        const HRESULT result = !callbacks ? E_POINTER : to.count(sim) ? E_FAIL : S_OK;
        if (result == S_OK) to[sim] = {mask, define_id, callbacks};
        standin::log_call(kModule, "%s(%08lX, %lu, %lu) = 0x%08lX", what, sim.Data1, mask, define_id,
                          static_cast<unsigned long>(result));
        return result;
    }
    static HRESULT leave(Registrations& from, const char* what, REFGUID sim) {
        const HRESULT result = from.erase(sim) ? S_OK : S_FALSE;
        standin::log_call(kModule, "%s(%08lX) = 0x%08lX", what, sim.Data1, static_cast<unsigned long>(result));
        return result;
    }

    Registrations primary_, secondary_;
    std::vector<Vehicle> vehicles_;
    std::vector<VehicleEvent> events_;
    DWORD frame_ = 0;
    IAircraftContainer* user_vehicle_ = nullptr;
};

Manager g_manager;

// The GUID's registration; a callback may end it, so nothing of it is used after the call.
const Registration* registration(const GUID* sim) { return sim ? g_manager.find(*sim) : nullptr; }

// What an object does with an event delivered to it: a vehicle's simulation hears it, and it fires its weapons.
void MODULE_CALL object_event(OBJID id, DWORD event, DWORD data) {
    g_manager.deliver(id, event, data);
    standin_vehiclesim_object_event(id, event, data);
}

void MODULE_CALL on_simulation_frame() {
    g_manager.frame();
    standin_vehiclesim_weapons_frame();
}

}  // namespace

MODULE_FUNCTION void MODULE_CALL vehiclesim_module_init(void) {
    standin_log_init(kModule, "vehiclesim_module_init()");
    if (!standin_log_initialised(kModule)) return;
    standin_simscheduler_add_frame_listener(on_simulation_frame);
    standin_aircraft_set_event_listener(object_event);
}

MODULE_FUNCTION void MODULE_CALL vehiclesim_module_deinit(void) {
    standin_simscheduler_remove_frame_listener(on_simulation_frame);
    standin_aircraft_set_event_listener(nullptr);
    standin_log_deinit(kModule, "vehiclesim_module_deinit()");
}

MODULE_FUNCTION IGenericVehicleManager* MODULE_CALL GetGenericVehicleManager(void) {
    return g_manager.present ? &g_manager : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_set(int present) { g_manager.present = present != 0; }
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_create_fails(int fails) { g_manager.create_fails_ = fails != 0; }
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_registration_count(void) { return g_manager.count(); }
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_reset(void) {
    g_manager.reset();
    standin_vehiclesim_weapons_reset();
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_create(const GUID* sim, OBJID object, DWORD value1,
                                                               DWORD value2, const char* text) {
    const Registration* r = registration(sim);
    if (!r) return 0;
    r->callbacks->Create(*sim, object, value1, value2, text);
    return 1;
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_destroy(const GUID* sim, OBJID object) {
    const Registration* r = registration(sim);
    if (!r) return 0;
    r->callbacks->Destroy(*sim, object);
    return 1;
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_simulate(const GUID* sim, OBJID object, double value,
                                                                 DWORD value32) {
    const Registration* r = registration(sim);
    if (!r) return 0;
    r->callbacks->Simulate(*sim, object, value, value32, r->define_id);
    return 1;
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_location_changed(const GUID* sim, OBJID object,
                                                                         double value1, double value2, double value3,
                                                                         DWORD value4, DWORD value5) {
    const Registration* r = registration(sim);
    if (!r) return 0;
    r->callbacks->LocationChanged(*sim, object, value1, value2, value3, value4, value5);
    return 1;
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_fire_event(const GUID* sim, OBJID object, DWORD event,
                                                              DWORD data) {
    const Registration* r = registration(sim);
    if (!r) return -1;
    return r->callbacks->Event(*sim, object, event, data) ? 1 : 0;
}
