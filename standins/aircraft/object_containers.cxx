// The stand-in's containers: the user's (id 1, holding the stand-in's simulated
// object) and the ones tests add, each with a simulation that keeps numbers.
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/log/module_log.hxx"

namespace {

constexpr OBJID kUserId = 1;

// A further object's simulation: numbers by (variable, units, index); everything else fails.
class NumberSim final : public ISimObject {
public:
    int ReadNumber(DWORD variable, int units, double* value, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = numbers.find({variable, units, index});
        if (found == numbers.end()) return 1;
        *value = found->second;
        return 0;
    }
    int ReadBytes(DWORD, void*, int, int) override { return 1; }
    int ReadPosition(DWORD, LATLONALT*, int) override { return 1; }
    int Read24InUnits(DWORD, int, void*, int) override { return 1; }
    int WriteNumber(DWORD variable, int units, double value, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        numbers[{variable, units, index}] = value;
        return 0;
    }
    int WriteBytes(DWORD, const void*, int) override { return 1; }
    LATLONALT CurrentPosition() override {
        std::lock_guard<std::mutex> lock(mutex);
        return position;
    }
    int AITest() override { return 0; }
    IAIController* AIController() override { return nullptr; }
    void Place(const double*, const double*, int, int) override {}
    int PropertyLookup(int, const char*, DWORD*, int*) override { return -1; }
    int PropertyReadText(DWORD, char*, int, int) override { return -1; }
    int PropertyRead24(DWORD, int, void*, int) override { return -1; }
    int PropertyReadNumber(DWORD, int, double*, int) override { return -1; }
    int PropertyWriteText(DWORD, const char*, int) override { return -1; }
    int PropertyWrite24(DWORD, int, const void*, int) override { return -1; }
    int PropertyWriteNumber(DWORD, int, double, int) override { return -1; }

    std::mutex mutex;
    std::map<std::tuple<DWORD, int, int>, double> numbers;
    LATLONALT position{};
};

class Container final : public IAircraftContainer {
public:
    Container(OBJID id, ISimObject* user_object) : id_(id), user_object_(user_object) {}
    Container(OBJID id, const LATLONALT& position, bool with_simulation) : id_(id) {
        if (with_simulation) {
            own_ = std::make_unique<NumberSim>();
            own_->position = position;
        }
        position_ = position;
    }
    OBJID STDMETHODCALLTYPE GetObjectId() override { return id_; }
    ISimObject* STDMETHODCALLTYPE GetSimObject() override {
        return user_object_ ? user_object_ : static_cast<ISimObject*>(own_.get());
    }
    void STDMETHODCALLTYPE GetPosition(LATLONALT* position) override {
        *position = user_object_ ? user_object_->CurrentPosition() : position_;
    }
    NumberSim* own() { return own_.get(); }

private:
    OBJID id_;
    ISimObject* user_object_ = nullptr;
    std::unique_ptr<NumberSim> own_;
    LATLONALT position_{};
};

struct Containers {
    std::mutex mutex;
    std::map<OBJID, std::unique_ptr<Container>> by_id;
    bool user_present = true;
    Containers() { reset(); }
    void reset() {
        by_id.clear();
        by_id[kUserId] = std::make_unique<Container>(kUserId, standin_aircraft_sim_object());
        user_present = true;
    }
    Container* find(OBJID id) {
        if (id == kUserId && !user_present) return nullptr;
        auto found = by_id.find(id);
        return found == by_id.end() ? nullptr : found->second.get();
    }
};

Containers& containers() {
    static Containers all;
    return all;
}

}  // namespace

MODULE_FUNCTION IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.find(id);
}

MODULE_FUNCTION IAircraftContainer* MODULE_CALL UserContainerGet(void) { return ContainerByIdGet(kUserId); }

MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.user_present ? kUserId : 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_add(OBJID id, const LATLONALT* position,
                                                                BOOL with_simulation) {
    if (id == 0 || id == kUserId) return;
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.by_id[id] = std::make_unique<Container>(id, position ? *position : LATLONALT{}, with_simulation != FALSE);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_remove(OBJID id) {
    if (id == kUserId) return;
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.by_id.erase(id);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_container_set_number(OBJID id, DWORD variable, int units,
                                                                       double value) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (Container* container = all.find(id))
        if (NumberSim* sim = container->own()) sim->WriteNumber(variable, units, value, 0);
}

MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_container_number(OBJID id, DWORD variable, int units,
                                                                   double* value) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    Container* container = all.find(id);
    NumberSim* sim = container ? container->own() : nullptr;
    return sim && value && sim->ReadNumber(variable, units, value, 0) == 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_container_set(BOOL present) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.user_present = present != FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_containers_reset(void) {
    Containers& all = containers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.reset();
}
