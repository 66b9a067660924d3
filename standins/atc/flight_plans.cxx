// ATC flight plans: counted objects that load the plan names the control
// surface made known, and plan files that exist (the name with ".pln").
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "standins/atc/control.h"
#include "standins/log/module_log.hxx"

namespace {

std::mutex g_mutex;
std::set<std::string> g_known;
std::atomic<int> g_alive{0};

class FlightPlan final : public IATCFlightPlan {
public:
    FlightPlan() { ++g_alive; }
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
        const ULONG left = --count_;
        if (left == 0) {
            --g_alive;
            delete this;
        }
        return left;
    }
    DWORD __stdcall Load(const char* name) override {
        bool known = false;
        if (name) {
            std::lock_guard<std::mutex> lock(g_mutex);
            known = g_known.count(name) != 0;
        }
        if (name && *name && !known) {
            const DWORD attributes = GetFileAttributesA((std::string(name) + ".pln").c_str());
            known = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        const DWORD result = known ? 0 : 1;
        if (known) name_ = name;
        standin::log_call("atc", "Load(%s) = %lu", standin::text_arg(name), result);
        return result;
    }
    const char* __stdcall Name() override { return name_.c_str(); }

private:
    std::atomic<ULONG> count_{1};
    std::string name_;
};

}  // namespace

MODULE_FUNCTION IATCFlightPlan* MODULE_CALL ATC_FlightPlan_New(void) { return new FlightPlan; }

MODULE_FUNCTION void MODULE_CALL standin_atc_add_flight_plan(const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_known.insert(name);
}

MODULE_FUNCTION void MODULE_CALL standin_atc_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_known.clear();
}

MODULE_FUNCTION int MODULE_CALL standin_atc_flight_plans_alive(void) { return g_alive.load(); }
