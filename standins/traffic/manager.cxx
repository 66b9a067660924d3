// The traffic manager: makes its aircraft through the aircraft-container
// module, puts them into the scene world and keeps them; ATC aircraft get an
// AI controller that flies plans.
#include <vector>

#include "modules/graphics3d.h"
#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"
#include "standins/traffic/control.h"

namespace {

constexpr const char* kModule = "traffic";

class Manager : public ITrafficManager {
public:
    IAircraftContainer* __stdcall CreateUncontrolledAircraft(const char* title, const char* tail_number,
                                                             DWORD on_ground,
                                                             const TRAFFIC_POSITION* position) override {
        IAircraftContainer* container = position ? make(title, false) : nullptr;
        TRAFFIC_POSITION p = position ? *position : TRAFFIC_POSITION{};
        if (container) place(container, p);
        standin::log_call(kModule,
                          "CreateUncontrolledAircraft(%s, %s, %lu, {0x%016llX, 0x%016llX, 0x%016llX, 0x%08lX, "
                          "0x%08lX, 0x%08lX}) = %lu",
                          standin::text_arg(title), standin::text_arg(tail_number), on_ground,
                          static_cast<unsigned long long>(p.lat), static_cast<unsigned long long>(p.lon),
                          static_cast<unsigned long long>(p.alt), p.pitch, p.bank, p.heading, id_of(container));
        return container;
    }
    IAircraftContainer* __stdcall CreateParkedATCAircraft(const char* title, const char* tail_number,
                                                          const char* airport, DWORD* reason) override {
        DWORD why = refusal_;
        IAircraftContainer* container = why == 0 ? make(title, true) : nullptr;
        if (reason) *reason = why;
        standin::log_call(kModule, "CreateParkedATCAircraft(%s, %s, %s) = %lu, reason %lu", standin::text_arg(title),
                          standin::text_arg(tail_number), standin::text_arg(airport), id_of(container), why);
        return container;
    }
    IAircraftContainer* __stdcall CreateEnrouteATCAircraft(const char* title, const char* tail_number,
                                                           int flight_number, IATCFlightPlan* plan,
                                                           double plan_position, DWORD touch_and_go) override {
        IAircraftContainer* container = plan ? make(title, true) : nullptr;
        standin::log_call(kModule, "CreateEnrouteATCAircraft(%s, %s, %d, %s, %g, %lu) = %lu",
                          standin::text_arg(title), standin::text_arg(tail_number), flight_number,
                          plan ? "plan" : "null", plan_position, touch_and_go, id_of(container));
        return container;
    }
    void set_refusal(DWORD reason) { refusal_ = reason; }
    void reset() {
        for (IAircraftContainer* container : created_) container->Release();
        created_.clear();
        refusal_ = 0;
    }

private:
    static OBJID id_of(IAircraftContainer* container) {
        OBJID id = 0;
        if (container) container->GetObjectId(&id);
        return id;
    }
    // The aircraft stands where it was asked for: the fixed-point position and 32-bit heading
    // in degrees and feet.
    static void place(IAircraftContainer* container, const TRAFFIC_POSITION& p) {
        const auto whole = [](LONGLONG value) { return static_cast<double>(value & ~static_cast<LONGLONG>(0xFFFF)); };
        standin_aircraft_container_place_degrees(id_of(container), whole(p.lat) * 2.0951091487837895e-15,
                                                 whole(p.lon) * 1.951563910473908e-17,
                                                 whole(p.alt) * 2.3283064365386963e-10 / 0.3048,
                                                 static_cast<double>(p.heading) / 11930464.711111112);
    }
    IAircraftContainer* make(const char* title, bool atc) {
        IAircraftContainer* container = aircraft_create(title, 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
        if (!container) return nullptr;
        if (atc) standin_aircraft_give_ai_controller(id_of(container), 1);
        if (IWorld* world = scenedb_get_world()) world->AddObject(container, 0, 0);
        created_.push_back(container);  // the reference aircraft_create gave
        return container;
    }

    DWORD refusal_ = 0;
    std::vector<IAircraftContainer*> created_;
};

Manager g_manager;

}  // namespace

MODULE_FUNCTION ITrafficManager* MODULE_CALL Traffic_GetTrafficManager(void) { return &g_manager; }

MODULE_FUNCTION void MODULE_CALL standin_traffic_set_parked_refusal(DWORD reason) { g_manager.set_refusal(reason); }

MODULE_FUNCTION void MODULE_CALL standin_traffic_reset(void) { g_manager.reset(); }
