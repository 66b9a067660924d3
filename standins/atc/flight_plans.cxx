// Flight plans of the ATC stand-in: counted objects that load the plan names
// the control surface made known.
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

class Plan final : public ATC_FlightPlan {
public:
    Plan() { ++g_alive; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            --g_alive;
            delete this;
        }
        return left;
    }
    DWORD STDMETHODCALLTYPE Load(const char* name) override {
        bool known = false;
        if (name) {
            std::lock_guard<std::mutex> lock(g_mutex);
            known = g_known.count(name) != 0;
        }
        if (known) name_ = name;
        standin::log_call("atc", "plan.Load(%s) = %d", standin::text_arg(name), known ? 0 : 1);
        return known ? 0 : 1;
    }
    const char* STDMETHODCALLTYPE Name() override { return name_.c_str(); }

private:
    ULONG references_ = 1;
    std::string name_;
};

}  // namespace

MODULE_FUNCTION ATC_FlightPlan* MODULE_CALL ATC_FlightPlan_New(void) {
    standin::log_call("atc", "ATC_FlightPlan_New()");
    return new Plan();
}

MODULE_FUNCTION void MODULE_CALL standin_atc_flight_plan_known(const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_known.insert(name);
}

MODULE_FUNCTION int MODULE_CALL standin_atc_flight_plans_alive(void) { return g_alive.load(); }
