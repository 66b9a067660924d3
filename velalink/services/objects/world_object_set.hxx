// The objects a client made, each held by one reference until the scene world
// reports its removal; the set listens for that itself.
#pragma once

#include <cstddef>
#include <set>

#include "modules/sim_objects.h"

namespace velalink {

class ClientWorldObjectSet : public IObjectRemovalListener {
public:
    // total: the count of a family's objects over all its sets (null: none), moved as this set's objects come
    // and go, whether its session is live or its objects are still leaving.
    explicit ClientWorldObjectSet(size_t* total = nullptr) : total_(total) {}
    // Removes what is left from the world (or lets it go without a world).
    ~ClientWorldObjectSet();
    ClientWorldObjectSet(const ClientWorldObjectSet&) = delete;
    ClientWorldObjectSet& operator=(const ClientWorldObjectSet&) = delete;

    // True when newly inserted; registers for the object's removal in any case.
    bool Add(IWorldObject* object);
    bool Contains(IWorldObject* object) const;
    bool Remove(IWorldObject* object);
    HRESULT __stdcall OnObjectRemoved(IUnknown* source) override;
    // Hands every object, in set order, to the scenario module for a saved flight.
    void RegisterForSerialization() const;
    // Asks the world to remove the first object until the set is empty (or most objects are gone).
    void RemoveAllFromWorld();
    void RemoveFromWorld(size_t most);

    bool empty() const { return objects_.empty(); }
    size_t size() const { return objects_.size(); }

private:
    std::set<IWorldObject*> objects_;  // ordered by address
    size_t* total_;
};

}  // namespace velalink
