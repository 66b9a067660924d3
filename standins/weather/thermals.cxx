// Stand-in for the weather module's thermals: each an object of the scene
// world with an id of its own, told when the world removes it, and a column
// of rising air while it lives (standin_weather_lift).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modules/graphics3d.h"
#include "standins/log/module_log.hxx"
#include "standins/support/earth.hxx"
#include "standins/support/query_answer.hxx"
#include "standins/weather/control.h"

namespace {

constexpr OBJID kFirstThermalId = 5000;  // clear of the aircraft containers' ids

int g_alive = 0;
OBJID g_next_id = kFirstThermalId;
bool g_create_fails = false;
ThermalSpec g_last{};

// The column a thermal lifts: where it stands (degrees), from its altitude to its top (metres), its radius and its
// core's rate (metres per second, downward when negative).
struct Column {
    double latitude, longitude, base, top, radius, rate;
};
std::vector<const Column*> g_columns;  // of the thermals alive; main thread, as the world and the frames are

Column column_of(const ThermalSpec& spec) {
    // The position's whole metres of latitude and 2^32 parts of the turn of longitude, in 16.16 fixed point.
    const double fixed = 4294967296.0;
    return {static_cast<double>(spec.position.lat) / fixed / 111130.55555555556,
            static_cast<double>(spec.position.lon) / fixed / 11930464.711111112,
            static_cast<double>(spec.position.alt) / fixed,
            static_cast<double>(spec.position.alt) / fixed + spec.height,
            spec.radius,
            spec.core_rate};
}

class Thermal final : public ISimSystemObject, public IWorldObjectAccess {
public:
    Thermal(OBJID id, const ThermalSpec& spec) : id_(id), column_(column_of(spec)) {
        ++g_alive;
        g_columns.push_back(&column_);
    }
    ~Thermal() {
        --g_alive;
        g_columns.erase(std::find(g_columns.begin(), g_columns.end(), &column_));
    }
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        void* found = nullptr;
        if (iid == IID_IUnknown) found = static_cast<IWorldObject*>(this);
        else if (iid == kWorldObjectAccessIid) found = static_cast<IWorldObjectAccess*>(this);
        return standin::query_answer(this, found, out);
    }
    ULONG __stdcall AddRef() override { return ++count_; }
    ULONG __stdcall Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    OBJID* __stdcall GetObjectId(OBJID* id) override {
        if (id) *id = id_;
        return id;
    }
    HRESULT __stdcall RegisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener, DWORD) override {
        if (!listener) return E_POINTER;
        const auto entry = std::make_pair(GUID(listener_id), listener);
        if (std::find(listeners_.begin(), listeners_.end(), entry) != listeners_.end()) return S_FALSE;
        listeners_.push_back(entry);
        return S_OK;
    }
    HRESULT __stdcall UnregisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener) override {
        auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(GUID(listener_id), listener));
        if (it == listeners_.end()) return S_FALSE;
        listeners_.erase(it);
        return S_OK;
    }
    void __stdcall NotifyRemoved() override {
        AddRef();
        const auto listeners = listeners_;  // listeners unregister while told
        for (const auto& entry : listeners) entry.second->OnObjectRemoved(static_cast<IWorldObject*>(this));
        Release();
    }
    void __stdcall SetGroundClamp(DWORD) override {}
    IWorldObject* __stdcall GetWorldObject() override { return this; }

private:
    OBJID id_;
    Column column_;
    ULONG count_ = 1;
    std::vector<std::pair<GUID, IObjectRemovalListener*>> listeners_;
};

}  // namespace

MODULE_FUNCTION ISimSystemObject* MODULE_CALL create_thermal(const ThermalSpec* spec) {
    IWorld* world = scenedb_get_world();
    const bool made = spec && world && !g_create_fails;
    if (spec) g_last = *spec;
    if (!made) {
        standin::log_call("weather", "create_thermal() = 0");
        return nullptr;
    }
    auto* thermal = new Thermal(g_next_id++, *spec);
    world->AddObject(thermal, 0, 0);
    OBJID id = 0;
    thermal->GetObjectId(&id);
    thermal->Release();  // the world's reference holds it
    standin::log_call("weather", "create_thermal(%.6g, %.6g, %.6g, %.6g, %.6g, %.6g, %.6g, %.6g, %.6g, %.6g) = %lu",
                      spec->radius, spec->height, spec->core_rate, spec->core_turbulence, spec->sink_rate,
                      spec->sink_turbulence, spec->core_size, spec->core_transition_size, spec->sink_layer_size,
                      spec->sink_transition_size, static_cast<unsigned long>(id));
    return thermal;
}

MODULE_FUNCTION int MODULE_CALL standin_weather_thermal_count(void) { return g_alive; }

MODULE_FUNCTION void MODULE_CALL standin_weather_set_create_thermal_fails(int fails) { g_create_fails = fails != 0; }

MODULE_FUNCTION BOOL MODULE_CALL standin_weather_last_thermal(ThermalSpec* spec) {
    if (!spec) return FALSE;
    *spec = g_last;
    return TRUE;
}

MODULE_FUNCTION double MODULE_CALL standin_weather_lift(double latitude, double longitude, double altitude_metres) {
    double lift = 0.0;
    for (const Column* c : g_columns) {
        // Outside its height or its band of latitude: no need of the distance.
        if (!(altitude_metres >= c->base && altitude_metres <= c->top && c->radius > 0) ||
            std::fabs(latitude - c->latitude) * 111194.9 > c->radius)
            continue;
        const double d = standin::distance_meters(latitude, longitude, c->latitude, c->longitude) / c->radius;
        if (d < 1.0) lift += c->rate * (1.0 - d * d);
    }
    return std::isfinite(lift) ? std::clamp(lift, -STANDIN_WEATHER_MOST_LIFT, STANDIN_WEATHER_MOST_LIFT) : 0.0;
}
