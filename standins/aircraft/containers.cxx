// The world's objects by id, each in a container that may hold a simulation object.
#include <map>
#include <memory>

#include "standins/aircraft/containers_control.h"

namespace {

struct SimObject {
    OBJID id;
};

class Container : public IAircraftContainer {
public:
    Container(OBJID id, bool with_simulation) : id_(id) {
        if (with_simulation) simulation_ = std::make_unique<SimObject>(SimObject{id});
    }
    OBJID STDMETHODCALLTYPE GetObjectId() override { return id_; }
    void* STDMETHODCALLTYPE GetSim() override { return simulation_.get(); }

private:
    OBJID id_;
    std::unique_ptr<SimObject> simulation_;
};

constexpr OBJID kStartUser = 1;

struct World {
    std::map<OBJID, std::unique_ptr<Container>> objects;
    OBJID user = 0;
    World() { reset(); }
    void reset() {
        objects.clear();
        objects[kStartUser] = std::make_unique<Container>(kStartUser, true);
        user = kStartUser;
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

MODULE_FUNCTION OBJID MODULE_CALL UserContainerIdGet(void) { return world().user; }

MODULE_FUNCTION IAircraftContainer* MODULE_CALL ContainerByIdGet(OBJID id) {
    auto found = world().objects.find(id);
    return found == world().objects.end() ? nullptr : found->second.get();
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_add(OBJID id, BOOL with_simulation) {
    if (id != 0) world().objects[id] = std::make_unique<Container>(id, with_simulation != FALSE);
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_remove(OBJID id) {
    world().objects.erase(id);
    if (world().user == id) world().user = 0;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_user_set(OBJID id) {
    if (id == 0 || world().objects.count(id)) world().user = id;
}

MODULE_FUNCTION void MODULE_CALL standin_aircraft_objects_reset(void) { world().reset(); }
