// The scene world: the objects added to it, each held by one reference, in
// the order they came. Removal tells the object's listeners first. Adding and
// removing tell the world's object-event listeners; a search finds the objects
// within a radius of a position, all at once or walked in pieces (each object
// is numbered as it comes, so that a walk keeps its place whatever is removed
// meanwhile). Its scenario objects are kept by scenario_world.cxx.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

// The event object an object-event listener is handed: the object through
// IWorldObjectAccess under the access id of its kind.
class ObjectEvent final : public IWorldObjectAccess {
public:
    ObjectEvent(IWorldObject* object, const GUID& access_id) : object_(object), access_id_(access_id) {}
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != access_id_) return E_NOINTERFACE;
        *out = static_cast<IWorldObjectAccess*>(this);
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return ++count_; }
    ULONG __stdcall Release() override { return --count_; }  // lives on the stack of the one who tells
    IWorldObject* __stdcall GetWorldObject() override { return object_; }
    ULONG references() const { return count_; }

private:
    IWorldObject* object_;
    GUID access_id_;
    ULONG count_ = 1;
};

// Metres between two world positions, on a sphere of the latitude scale.
double distance_metres(const LATLONALT& a, const LATLONALT& b) {
    constexpr double kMetresPerUnit = 1.0 / 4294967296.0;
    constexpr double kRadiansPerLatitudeMetre = 1.5705214855349278e-07;
    constexpr double kTurnsPerUnit = 1.0 / 18446744073709551616.0;
    const double north = static_cast<double>(a.lat - b.lat) * kMetresPerUnit;
    const double up = static_cast<double>(a.alt - b.alt) * kMetresPerUnit;
    const double mean_latitude = (static_cast<double>(a.lat) + static_cast<double>(b.lat)) * 0.5 * kMetresPerUnit *
                                 kRadiansPerLatitudeMetre;
    const int64_t turn = static_cast<int64_t>(static_cast<uint64_t>(a.lon) - static_cast<uint64_t>(b.lon));
    const double east = static_cast<double>(turn) * kTurnsPerUnit * 2.0 * 3.141592653589793 * 6378134.344407706 *
                        std::cos(mean_latitude);
    return std::sqrt(north * north + east * east + up * up);
}

class Search final : public IWorldSearch {
public:
    explicit Search(std::vector<IUnknown*> found) : found_(std::move(found)) {
        for (IUnknown* object : found_) object->AddRef();
        ++g_searches;
    }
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
            for (IUnknown* object : found_) object->Release();
            --g_searches;
            delete this;
        }
        return left;
    }
    IUnknown* __stdcall Current() override { return next_ < found_.size() ? found_[next_] : nullptr; }
    void __stdcall Next() override {
        if (next_ < found_.size()) ++next_;
    }
    static inline int g_searches = 0;  // and walks not ended

private:
    std::vector<IUnknown*> found_;
    size_t next_ = 0;
    ULONG count_ = 1;
};

// The user aircraft, which the world knows by its id (1 under the host) although no client made it: a
// client's removing or clamping it is refused as for another's object. Searches do not walk it (the
// server answers the user aircraft for kind 0 itself), and nothing removes it.
class UserAircraft final : public IWorldObject {
public:
    static constexpr OBJID kId = 1;
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *out = static_cast<IWorldObject*>(this);
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return 1; }  // lives as long as the module
    ULONG __stdcall Release() override { return 1; }
    OBJID* __stdcall GetObjectId(OBJID* id) override {
        if (id) *id = kId;
        return id;
    }
    HRESULT __stdcall RegisterRemovalListener(REFGUID, IObjectRemovalListener*, DWORD) override { return E_NOTIMPL; }
    HRESULT __stdcall UnregisterRemovalListener(REFGUID, IObjectRemovalListener*) override { return E_NOTIMPL; }
    void __stdcall NotifyRemoved() override {}
    void __stdcall SetGroundClamp(DWORD clamp) override {
        standin::log_call(kModule, "UserAircraft.SetGroundClamp(%lu)", clamp);
    }
};

UserAircraft g_user_aircraft;

class World : public IWorld {
public:
    HRESULT __stdcall AddObject(IWorldObject* object, DWORD a, DWORD b) override {
        if (!object) return E_POINTER;
        standin::log_call(kModule, "AddObject(%lu, %lu, %lu)", id_of(object), a, b);
        if (find(object) != objects_.end()) return S_FALSE;
        object->AddRef();
        objects_.push_back({object, ++last_number_});
        tell(kObjectAddedEventKind, kObjectAddedAccessIid, object);
        return S_OK;
    }
    HRESULT __stdcall RemoveObject(IWorldObject* object) override {
        auto it = find(object);
        if (it == objects_.end()) return E_INVALIDARG;
        standin::log_call(kModule, "RemoveObject(%lu)", id_of(object));
        objects_.erase(it);
        object->NotifyRemoved();
        tell(kObjectRemovedEventKind, kWorldObjectAccessIid, object);
        object->Release();
        return S_OK;
    }
    IWorldObject* __stdcall FindObject(OBJID id) override {
        for (const Entry& entry : objects_)
            if (id_of(entry.object) == id) return entry.object;
        return id == UserAircraft::kId ? &g_user_aircraft : nullptr;
    }
    IScenarioInstance* __stdcall FindInstance(REFGUID id) override { return standin::scenario_find_instance(id); }
    IScenarioEnumerator* __stdcall Enumerate(REFIID kind, DWORD, DWORD) override {
        return standin::scenario_enumerate(kind);
    }
    IWorldSearch* __stdcall Search(REFIID iid, const LATLONALT* position, double radius) override {
        if (!position) return nullptr;
        std::vector<IUnknown*> found;
        for (const Entry& entry : objects_)
            if (IUnknown* searched = within(entry.object, iid, *position, radius)) {
                found.push_back(searched);
                searched->Release();
            }
        standin::log_call(kModule, "Search(%.17g) found %u", radius, static_cast<unsigned>(found.size()));
        return new ::Search(std::move(found));
    }
    // A walk keeps the number of the last object it looked at and of the last object there was when it began.
    struct Walk {
        GUID iid;
        LATLONALT position;
        double radius;
        uint64_t looked, last;
    };
    Walk* Begin(REFIID iid, const LATLONALT& position, double radius) {
        standin::log_call(kModule, "SearchBegin(%.17g)", radius);
        ++::Search::g_searches;
        return new Walk{iid, position, radius, 0, last_number_};
    }
    BOOL Next(Walk& walk, DWORD most, IUnknown** found, DWORD* count) {
        DWORD n = 0;
        // The objects keep the order of their numbers: the next one is found without a look at those before.
        auto it = std::upper_bound(objects_.begin(), objects_.end(), walk.looked,
                                   [](uint64_t number, const Entry& entry) { return number < entry.number; });
        for (DWORD looked = 0; looked < most && it != objects_.end() && it->number <= walk.last; ++looked, ++it) {
            walk.looked = it->number;
            ++g_walked;
            if (IUnknown* searched = within(it->object, walk.iid, walk.position, walk.radius)) found[n++] = searched;
        }
        *count = n;
        return it != objects_.end() && it->number <= walk.last;
    }
    HRESULT __stdcall RegisterObjectEventListener(REFGUID kind, IWorldObjectEventListener* listener, DWORD) override {
        if (!listener) return E_POINTER;
        for (const auto& known : listeners_)
            if (known.first == kind && known.second == listener) return S_FALSE;
        listeners_.emplace_back(kind, listener);
        return S_OK;
    }
    HRESULT __stdcall UnregisterObjectEventListener(REFGUID kind, IWorldObjectEventListener* listener) override {
        auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(GUID(kind), listener));
        if (it == listeners_.end()) return S_FALSE;
        listeners_.erase(it);
        return S_OK;
    }
    int count() const { return static_cast<int>(objects_.size()); }
    // Objects looked at by walks so far.
    static inline long long g_walked = 0;
    int listener_count() const { return static_cast<int>(listeners_.size()); }

private:
    // Listeners may unregister while told.
    void tell(const GUID& kind, const GUID& access_id, IWorldObject* object) {
        const auto listeners = listeners_;
        for (const auto& entry : listeners) {
            if (entry.first != kind ||
                std::find(listeners_.begin(), listeners_.end(), entry) == listeners_.end())
                continue;
            ObjectEvent event(object, access_id);
            entry.second->OnObjectEvent(&event);
            if (event.references() != 1) standin::log_call(kModule, "object event not released");
        }
    }

    struct Entry {
        IWorldObject* object;
        uint64_t number;  // as it came: ascending
    };
    std::vector<Entry>::iterator find(IWorldObject* object) {
        return std::find_if(objects_.begin(), objects_.end(), [&](const Entry& e) { return e.object == object; });
    }
    // The object as iid (a reference the caller releases) when it answers iid within radius metres of position.
    static IUnknown* within(IWorldObject* object, const GUID& iid, const LATLONALT& position, double radius) {
        IWorldSimObject* searched = nullptr;
        if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&searched))) || !searched) return nullptr;
        LATLONALT at{};
        searched->GetWorldPosition(&at);
        if (distance_metres(position, at) <= radius) return searched;
        searched->Release();
        return nullptr;
    }

    std::vector<Entry> objects_;
    uint64_t last_number_ = 0;
    std::vector<std::pair<GUID, IWorldObjectEventListener*>> listeners_;
};

World g_world;
bool g_world_present = true;

}  // namespace

MODULE_FUNCTION IWorld* MODULE_CALL scenedb_get_world(void) { return g_world_present ? &g_world : nullptr; }

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_world_present(int present) { g_world_present = present != 0; }

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_object_count(void) { return g_world.count(); }

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_listener_count(void) { return g_world.listener_count(); }

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_searches(void) { return Search::g_searches; }

MODULE_FUNCTION long long MODULE_CALL standin_graphics3d_world_walked(void) { return World::g_walked; }

MODULE_FUNCTION HWORLDSEARCH MODULE_CALL scenedb_search_begin(REFIID iid, const LATLONALT* position, double radius) {
    if (!g_world_present || !position) return nullptr;
    return reinterpret_cast<HWORLDSEARCH>(g_world.Begin(iid, *position, radius));
}

MODULE_FUNCTION BOOL MODULE_CALL scenedb_search_next(HWORLDSEARCH walk, DWORD most, IUnknown** found, DWORD* count) {
    if (count) *count = 0;
    if (!walk || !found || !count) return FALSE;
    return g_world.Next(*reinterpret_cast<World::Walk*>(walk), most, found, count);
}

MODULE_FUNCTION void MODULE_CALL scenedb_search_end(HWORLDSEARCH walk) {
    if (!walk) return;
    delete reinterpret_cast<World::Walk*>(walk);
    --Search::g_searches;
}
