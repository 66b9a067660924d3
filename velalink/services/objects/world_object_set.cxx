#include "velalink/services/objects/world_object_set.hxx"

#include "modules/graphics3d.h"
#include "modules/scenario.h"

namespace velalink {

ClientWorldObjectSet::~ClientWorldObjectSet() {
    RemoveAllFromWorld();
    for (IWorldObject* object : objects_) {
        object->UnregisterRemovalListener(kRemovalListenerId, this);
        object->Release();
    }
    if (total_) *total_ -= objects_.size();
    objects_.clear();
}

bool ClientWorldObjectSet::Add(IWorldObject* object) {
    if (!object) return false;
    const bool inserted = objects_.insert(object).second;
    if (inserted) {
        object->AddRef();
        if (total_) ++*total_;
    }
    object->RegisterRemovalListener(kRemovalListenerId, this, 0);
    return inserted;
}

bool ClientWorldObjectSet::Contains(IWorldObject* object) const { return object && objects_.count(object) != 0; }

bool ClientWorldObjectSet::Remove(IWorldObject* object) {
    if (!object || objects_.erase(object) == 0) return false;
    if (total_) --*total_;
    object->Release();
    return true;
}

HRESULT __stdcall ClientWorldObjectSet::OnObjectRemoved(IUnknown* source) {
    if (!source) return E_POINTER;
    IWorldObjectAccess* access = nullptr;
    const HRESULT status = source->QueryInterface(kWorldObjectAccessIid, reinterpret_cast<void**>(&access));
    if (FAILED(status) || !access) return FAILED(status) ? status : E_NOINTERFACE;
    IWorldObject* object = access->GetWorldObject();
    if (object) {
        object->UnregisterRemovalListener(kRemovalListenerId, this);
        Remove(object);
    }
    access->Release();
    return S_OK;
}

void ClientWorldObjectSet::RegisterForSerialization() const {
    for (IWorldObject* object : objects_) Scenario_RegisterForSerialization(object);
}

void ClientWorldObjectSet::RemoveAllFromWorld() { RemoveFromWorld(objects_.size()); }

void ClientWorldObjectSet::RemoveFromWorld(size_t most) {
    IWorld* world = scenedb_get_world();
    if (!world) return;
    for (size_t removed = 0; removed < most && !objects_.empty(); ++removed) {
        IWorldObject* first = *objects_.begin();
        world->RemoveObject(first);
        // An object the world no longer holds is never reported: let it go here, or this would not end.
        if (!objects_.empty() && *objects_.begin() == first) {
            first->UnregisterRemovalListener(kRemovalListenerId, this);
            Remove(first);
        }
    }
}

}  // namespace velalink
