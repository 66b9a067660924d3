// Reaching the scene world's scenario objects (goals, mission objectives,
// flight segments, landing triggers): references released when they go, the
// walk of the objects of one kind, the object at a position or of a GUID.
#pragma once

#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <windows.h>

#include <cstdint>

#include "modules/graphics3d.h"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::scenario {

// A reference from the world, released when it goes.
template <typename T>
class Held {
public:
    Held() = default;
    explicit Held(T* p) : p_(p) {}
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void reset(T* p = nullptr) {
        if (p_) p_->Release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};

template <typename T>
bool query(IUnknown* object, REFIID iid, Held<T>& out) {
    return object && SUCCEEDED(object->QueryInterface(iid, out.out())) && out;
}

inline void refuse(ClientSession* session, uint32_t code, uint32_t index) {
    send_exception(session->connection_index(), code, current_send_id(), index);
}

// The world, or null after exception 1.
inline IWorld* world_or_refuse(ClientSession* session) {
    IWorld* world = scenedb_get_world();
    if (!world) refuse(session, EXCEPTION_ERROR, kNoParameter);
    return world;
}

// The walk of the world's objects of one kind, destroyed when done.
class Walk {
public:
    Walk(IWorld* world, REFIID kind) : enumerator_(world->Enumerate(kind, 0, 0)) {}
    ~Walk() {
        if (enumerator_) enumerator_->Destroy(1);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    IUnknown* first() { return enumerator_ ? enumerator_->First() : nullptr; }
    IUnknown* next() { return enumerator_ ? enumerator_->Next() : nullptr; }

private:
    IScenarioEnumerator* enumerator_;
};

// The items of the walk by the kind that answer QueryInterface for it.
inline uint32_t count_of(IWorld* world, REFIID kind) {
    Walk walk(world, kind);
    uint32_t count = 0;
    for (IUnknown* item = walk.first(); item; item = walk.next()) {
        Held<IUnknown> as_kind;
        if (query(item, kind, as_kind)) ++count;
    }
    return count;
}

// The object at position n among the items that are scenario instances of the kind.
template <typename T>
bool object_at(IWorld* world, REFIID kind, uint32_t n, Held<T>& out, GUID* id) {
    Walk walk(world, kind);
    uint32_t position = 0;
    for (IUnknown* item = walk.first(); item; item = walk.next()) {
        Held<IScenarioInstance> instance;
        if (!query(item, IID_ScenarioInstance, instance)) continue;
        Held<T> as_kind;
        if (!query(item, kind, as_kind)) continue;
        if (position++ != n) continue;
        instance->GetInstanceGuid(id);
        return query(item, kind, out);
    }
    return false;
}

// The instance of the GUID as the kind's interface.
template <typename T>
bool object_of(IWorld* world, const GUID& id, REFIID kind, Held<T>& out) {
    Held<IScenarioInstance> instance(world->FindInstance(id));
    return instance && query(instance.get(), kind, out);
}

// MissionCountReply kinds.
enum CountKind : uint32_t { COUNT_GOALS = 0, COUNT_MISSION_OBJECTIVES = 1, COUNT_FLIGHT_SEGMENTS = 2,
                            COUNT_LANDING_TRIGGERS = 3 };
// The MissionCountReply (24 bytes) with the count of the kind's objects (count_of).
void send_count(ClientSession* session, uint32_t request_id, CountKind kind, REFIID iid);
// The MissionCountReply with a count already made.
void send_count_reply(ClientSession* session, uint32_t request_id, CountKind kind, uint32_t count);

}  // namespace velalink::scenario
