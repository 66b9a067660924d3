// ATC flight plans: counted objects that load the plan names the control
// surface made known, and plan files: <name>.pln whose waypoints are the
// <WorldPosition> elements it holds, as "N52° 27' 2.00",W1° 44' 53.00",+000327.00"
// (degrees, minutes, seconds; the altitude in feet).
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "standins/atc/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/query_answer.hxx"

namespace {

std::mutex g_mutex;
std::set<std::string> g_known;
std::atomic<int> g_alive{0};
constexpr std::streamoff kMostPlanBytes = 1 << 20;
constexpr size_t kMostWaypoints = 1000;

// One angle of a world position from at: hemisphere letter, then degrees, minutes and seconds.
bool angle(const std::string& text, size_t* at, const char* hemispheres, double limit, double* degrees) {
    while (*at < text.size() && std::isspace(static_cast<unsigned char>(text[*at]))) ++*at;
    if (*at >= text.size() || (text[*at] != hemispheres[0] && text[*at] != hemispheres[1])) return false;
    const double sign = text[(*at)++] == hemispheres[0] ? 1.0 : -1.0;
    double parts[3];
    for (double& part : parts) {
        while (*at < text.size() && !std::isdigit(static_cast<unsigned char>(text[*at])) && text[*at] != ',') ++*at;
        if (*at >= text.size() || text[*at] == ',') return false;
        char* end = nullptr;
        part = std::strtod(text.c_str() + *at, &end);
        *at = static_cast<size_t>(end - text.c_str());
    }
    *degrees = sign * (parts[0] + parts[1] / 60.0 + parts[2] / 3600.0);
    return parts[1] < 60 && parts[2] < 60 && *degrees >= -limit && *degrees <= limit;
}

// The waypoints of a plan file's bytes; false when they hold none that read.
bool parse_plan(std::string_view text, std::vector<STANDIN_ATC_WAYPOINT>* waypoints) {
    if (text.size() > static_cast<size_t>(kMostPlanBytes)) return false;
    static const std::string_view kOpen = "<WorldPosition>", kClose = "</WorldPosition>";
    for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at)) {
        const size_t end = text.find(kClose, at);
        if (end == std::string::npos) return false;
        // A copy of its own, NUL-terminated, for the number readers.
        const std::string position(text.substr(at + kOpen.size(), end - at - kOpen.size()));
        size_t p = 0;
        STANDIN_ATC_WAYPOINT w{};
        if (!angle(position, &p, "NS", 90, &w.latitude) || (p = position.find(',', p)) == std::string::npos ||
            !angle(position, &++p, "EW", 180, &w.longitude) || (p = position.find(',', p)) == std::string::npos)
            return false;
        char* tail = nullptr;
        w.altitude_feet = std::strtod(position.c_str() + p + 1, &tail);
        if (tail == position.c_str() + p + 1 || waypoints->size() >= kMostWaypoints) return false;
        waypoints->push_back(w);
        at = end;
    }
    return !waypoints->empty();
}

// The waypoints of a plan file; false when it cannot be read or holds none that read.
bool read_plan(const std::string& path, std::vector<STANDIN_ATC_WAYPOINT>* waypoints) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file || file.tellg() > kMostPlanBytes) return false;
    std::string text(static_cast<size_t>(file.tellg()), '\0');
    file.seekg(0);
    return file.read(text.data(), static_cast<std::streamsize>(text.size())) && parse_plan(text, waypoints);
}

class FlightPlan final : public IATCFlightPlan {
public:
    FlightPlan() { ++g_alive; }
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        return standin::query_answer(this, iid == IID_IUnknown ? this : nullptr, out);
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
        std::vector<STANDIN_ATC_WAYPOINT> waypoints;
        if (name) {
            std::lock_guard<std::mutex> lock(g_mutex);
            known = g_known.count(name) != 0;
        }
        if (name && !known && read_plan(std::string(name) + ".pln", &waypoints)) {
            known = true;
            waypoints_.swap(waypoints);
        }
        const DWORD result = known ? 0 : 1;
        if (known) name_ = name;
        standin::log_call("atc", "Load(%s) = %lu", standin::text_arg(name), result);
        return result;
    }
    const char* __stdcall Name() override { return name_.c_str(); }
    const std::vector<STANDIN_ATC_WAYPOINT>& waypoints() const { return waypoints_; }

private:
    std::vector<STANDIN_ATC_WAYPOINT> waypoints_;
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

MODULE_FUNCTION int MODULE_CALL standin_atc_plan_waypoints(IATCFlightPlan* plan, STANDIN_ATC_WAYPOINT* waypoints,
                                                           int most) {
    if (!plan) return 0;
    // Every plan of this module is a FlightPlan.
    const std::vector<STANDIN_ATC_WAYPOINT>& held = static_cast<FlightPlan*>(plan)->waypoints();
    for (int i = 0; waypoints && i < most && i < static_cast<int>(held.size()); ++i) waypoints[i] = held[i];
    return static_cast<int>(held.size());
}

MODULE_FUNCTION int MODULE_CALL standin_atc_parse_plan(const char* bytes, int size, STANDIN_ATC_WAYPOINT* waypoints,
                                                       int most) {
    std::vector<STANDIN_ATC_WAYPOINT> read;
    if (!parse_plan(std::string_view(bytes, bytes && size > 0 ? static_cast<size_t>(size) : 0), &read)) return -1;
    for (int i = 0; waypoints && i < most && i < static_cast<int>(read.size()); ++i) waypoints[i] = read[i];
    return static_cast<int>(read.size());
}
