// The generic vehicle manager: registrations of external simulations by GUID
// (one per GUID and kind), vehicles made through the aircraft-container
// module, and callbacks fired through the control surface. Main thread only.
#include <cstring>
#include <map>

#include "modules/aircraft.h"
#include "standins/log/module_log.hxx"
#include "standins/vehiclesim/control.h"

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
        if (user_vehicle_) user_vehicle_->Release();
        user_vehicle_ = nullptr;
        present = true;
        create_fails_ = false;
    }
    bool present = true;
    bool create_fails_ = false;

private:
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
    IAircraftContainer* user_vehicle_ = nullptr;
};

Manager g_manager;

// The GUID's registration; a callback may end it, so nothing of it is used after the call.
const Registration* registration(const GUID* sim) { return sim ? g_manager.find(*sim) : nullptr; }

}  // namespace

MODULE_FUNCTION IGenericVehicleManager* MODULE_CALL GetGenericVehicleManager(void) {
    return g_manager.present ? &g_manager : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_set(int present) { g_manager.present = present != 0; }
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_create_fails(int fails) { g_manager.create_fails_ = fails != 0; }
MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_registration_count(void) { return g_manager.count(); }
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_manager_reset(void) { g_manager.reset(); }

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
