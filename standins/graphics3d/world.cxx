// The scene world: the objects added to it, each held by one reference, in
// the order they came. Removal tells the object's listeners first. Its scenario
// objects are kept by scenario_world.cxx.
#include <algorithm>
#include <vector>

#include "standins/graphics3d/control.h"
#include "standins/graphics3d/world.hxx"
#include "standins/log/module_log.hxx"

namespace {

constexpr const char* kModule = "graphics3d";

OBJID id_of(IWorldObject* object) {
    OBJID id = 0;
    object->GetObjectId(&id);
    return id;
}

class World : public IWorld {
public:
    HRESULT __stdcall AddObject(IWorldObject* object, DWORD a, DWORD b) override {
        if (!object) return E_POINTER;
        standin::log_call(kModule, "AddObject(%lu, %lu, %lu)", id_of(object), a, b);
        if (std::find(objects_.begin(), objects_.end(), object) != objects_.end()) return S_FALSE;
        object->AddRef();
        objects_.push_back(object);
        return S_OK;
    }
    HRESULT __stdcall RemoveObject(IWorldObject* object) override {
        auto it = std::find(objects_.begin(), objects_.end(), object);
        if (it == objects_.end()) return E_INVALIDARG;
        standin::log_call(kModule, "RemoveObject(%lu)", id_of(object));
        objects_.erase(it);
        object->NotifyRemoved();
        object->Release();
        return S_OK;
    }
    IWorldObject* __stdcall FindObject(OBJID id) override {
        for (IWorldObject* object : objects_)
            if (id_of(object) == id) return object;
        return nullptr;
    }
    IScenarioInstance* __stdcall FindInstance(REFGUID id) override { return standin::scenario_find_instance(id); }
    IScenarioEnumerator* __stdcall Enumerate(REFIID kind, DWORD, DWORD) override {
        return standin::scenario_enumerate(kind);
    }
    int count() const { return static_cast<int>(objects_.size()); }

private:
    std::vector<IWorldObject*> objects_;
};

World g_world;
bool g_world_present = true;

}  // namespace

MODULE_FUNCTION IWorld* MODULE_CALL scenedb_get_world(void) { return g_world_present ? &g_world : nullptr; }

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_world_present(int present) { g_world_present = present != 0; }

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_object_count(void) { return g_world.count(); }
