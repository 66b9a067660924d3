// ATC flight plans: a plan loads when its name is among the known ones.
#include <set>
#include <string>

#include "standins/atc/control.h"
#include "standins/log/module_log.hxx"

namespace {

std::set<std::string> g_known;

class FlightPlan final : public IATCFlightPlan {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ++count_; }
    ULONG __stdcall Release() override {
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    DWORD __stdcall Load(const char* name) override {
        DWORD result = name && g_known.count(name) ? 0 : 1;
        if (result == 0) name_ = name;
        standin::log_call("atc", "Load(%s) = %lu", standin::text_arg(name), result);
        return result;
    }

private:
    ULONG count_ = 1;
    std::string name_;
};

}  // namespace

MODULE_FUNCTION IATCFlightPlan* MODULE_CALL ATC_FlightPlan_New(void) { return new FlightPlan; }

MODULE_FUNCTION void MODULE_CALL standin_atc_add_flight_plan(const char* name) {
    if (name) g_known.insert(name);
}

MODULE_FUNCTION void MODULE_CALL standin_atc_reset(void) { g_known.clear(); }
