#include "velalink/services/objects/leaving_objects.hxx"

#include <utility>

#include "modules/graphics3d.h"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/datum_cache.hxx"

namespace velalink {

namespace {

class LeavingObjects : public LeavingWork {
public:
    explicit LeavingObjects(std::unique_ptr<ClientWorldObjectSet> set) : set_(std::move(set)) {}

    void LeavePiece() override {
        if (!scenedb_get_world()) {
            set_.reset();  // no world to leave: the set lets its objects go
            return;
        }
        set_->RemoveFromWorld(kObjectsLeavingAPiece);
        datum_cache_drop();  // a walk's reads are kept by object: one made later may take a removed one's place
    }
    void LeaveAll() override {
        if (set_) set_->RemoveAllFromWorld();
    }
    // A set loses what the world removed meanwhile.
    size_t size() const override { return set_ ? set_->size() : 0; }

private:
    std::unique_ptr<ClientWorldObjectSet> set_;
};

}  // namespace

void objects_leave(std::unique_ptr<ClientWorldObjectSet> set, bool client_objects) {
    if (!set) return;
    leaving_add(client_objects ? LeavingKind::ClientObjects : LeavingKind::Thermals,
                std::make_unique<LeavingObjects>(std::move(set)));
}

size_t objects_leaving() { return leaving_count(LeavingKind::ClientObjects); }

void objects_leave_all() {
    leaving_all(LeavingKind::ClientObjects);
    leaving_all(LeavingKind::Thermals);
}

}  // namespace velalink
