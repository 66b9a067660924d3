// The scene world's scenario objects: a list of objects made by the control
// surface, found by GUID and walked by kind, with their references counted so
// that tests see every reference released.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standins/graphics3d/control.h"
#include "standins/graphics3d/world.hxx"
#include "standins/log/module_log.hxx"

namespace {

int g_references = 0;
int g_enumerators = 0;

class ScenarioObject;

// The objective interface of an object: a part of its own, since a goal's and an
// objective's child lists differ.
class ObjectiveFace final : public IScenarioMissionObjective {
public:
    explicit ObjectiveFace(ScenarioObject* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    DWORD STDMETHODCALLTYPE O1() override;
    const char* STDMETHODCALLTYPE Text() override;
    DWORD STDMETHODCALLTYPE O2() override;
    DWORD STDMETHODCALLTYPE O3() override;
    DWORD STDMETHODCALLTYPE O4() override;
    DWORD STDMETHODCALLTYPE O5() override;
    DWORD STDMETHODCALLTYPE O6() override;
    DWORD STDMETHODCALLTYPE O7() override;
    DWORD STDMETHODCALLTYPE O8() override;
    DWORD STDMETHODCALLTYPE O9() override;
    IUnknown* STDMETHODCALLTYPE ChildGoal(DWORD index) override;

private:
    ScenarioObject* owner_;
};

class ScenarioObject final : public IScenarioInstance, public IScenarioGoal {
public:
    ScenarioObject(const GUID& id, DWORD kinds, const DWORD* values, const char* const* texts)
        : id_(id), objective_face_(this), kinds_(kinds) {
        for (int i = 0; i < 9; ++i) values_[i] = values ? values[i] : 0;
        for (int i = 0; i < 4; ++i) {
            has_text_[i] = texts && texts[i];
            if (has_text_[i]) texts_[i] = texts[i];
        }
    }
    // IUnknown, for every interface of the object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || (IsEqualGUID(iid, IID_ScenarioInstance) && !(kinds_ & STANDIN_SCENARIO_NO_INSTANCE)))
            *out = static_cast<IScenarioInstance*>(this);
        else if (IsEqualGUID(iid, IID_ScenarioGoal) && (kinds_ & STANDIN_SCENARIO_GOAL))
            *out = static_cast<IScenarioGoal*>(this);
        else if (IsEqualGUID(iid, IID_ScenarioMissionObjective) && (kinds_ & STANDIN_SCENARIO_OBJECTIVE))
            *out = static_cast<IScenarioMissionObjective*>(&objective_face_);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_references); }

    BOOL STDMETHODCALLTYPE IsA(REFIID kind) override { return of_kind(kind); }
    void STDMETHODCALLTYPE GetInstanceGuid(GUID* id) override {
        if (id) *id = id_;
    }

    void STDMETHODCALLTYPE Resolve(DWORD resolution) override { resolution_ = resolution; }
    DWORD STDMETHODCALLTYPE G1() override { return values_[0]; }
    DWORD STDMETHODCALLTYPE G2() override { return values_[1]; }
    const char* STDMETHODCALLTYPE T1() override { return text(0); }
    DWORD STDMETHODCALLTYPE G3() override { return values_[2]; }
    DWORD STDMETHODCALLTYPE G4() override { return values_[3]; }
    DWORD STDMETHODCALLTYPE G5() override { return values_[4]; }
    IUnknown* STDMETHODCALLTYPE ChildGoal(DWORD index) override { return child(goal_children, index); }
    const char* STDMETHODCALLTYPE T2() override { return text(1); }
    const char* STDMETHODCALLTYPE T3() override { return text(2); }

    DWORD value(int i) const { return values_[i]; }
    const char* text(int i) const { return has_text_[i] ? texts_[i].c_str() : nullptr; }
    IUnknown* child(const std::vector<ScenarioObject*>& list, DWORD index) {
        if (index >= list.size()) return nullptr;
        list[index]->AddRef();
        return list[index]->as_unknown();
    }

    bool of_kind(REFIID kind) const {
        return (IsEqualGUID(kind, IID_ScenarioInstance) && !(kinds_ & STANDIN_SCENARIO_NO_INSTANCE)) ||
               (IsEqualGUID(kind, IID_ScenarioGoal) && (kinds_ & STANDIN_SCENARIO_GOAL)) ||
               (IsEqualGUID(kind, IID_ScenarioMissionObjective) && (kinds_ & STANDIN_SCENARIO_OBJECTIVE)) ||
               (IsEqualGUID(kind, IID_ScenarioFlightSegment) && (kinds_ & STANDIN_SCENARIO_FLIGHT_SEGMENT)) ||
               (IsEqualGUID(kind, IID_ScenarioLandingTrigger) && (kinds_ & STANDIN_SCENARIO_LANDING_TRIGGER));
    }
    IUnknown* as_unknown() { return static_cast<IScenarioInstance*>(this); }

    GUID id_;
    DWORD resolution_ = 0xFFFFFFFF;
    std::vector<ScenarioObject*> goal_children, objective_children;
    ObjectiveFace objective_face_;

private:
    DWORD kinds_;
    DWORD values_[9];
    std::string texts_[4];
    bool has_text_[4];
};

HRESULT ObjectiveFace::QueryInterface(REFIID iid, void** out) { return owner_->QueryInterface(iid, out); }
ULONG ObjectiveFace::AddRef() { return owner_->AddRef(); }
ULONG ObjectiveFace::Release() { return owner_->Release(); }
DWORD ObjectiveFace::O1() { return owner_->value(0); }
const char* ObjectiveFace::Text() { return owner_->text(3); }
DWORD ObjectiveFace::O2() { return owner_->value(1); }
DWORD ObjectiveFace::O3() { return owner_->value(2); }
DWORD ObjectiveFace::O4() { return owner_->value(3); }
DWORD ObjectiveFace::O5() { return owner_->value(4); }
DWORD ObjectiveFace::O6() { return owner_->value(5); }
DWORD ObjectiveFace::O7() { return owner_->value(6); }
DWORD ObjectiveFace::O8() { return owner_->value(7); }
DWORD ObjectiveFace::O9() { return owner_->value(8); }
IUnknown* ObjectiveFace::ChildGoal(DWORD index) { return owner_->child(owner_->objective_children, index); }

class Enumerator final : public IScenarioEnumerator {
public:
    explicit Enumerator(std::vector<IUnknown*> items) : items_(std::move(items)) { ++g_enumerators; }
    void STDMETHODCALLTYPE Destroy(DWORD free) override {
        --g_enumerators;
        if (free) delete this;
    }
    IUnknown* STDMETHODCALLTYPE First() override {
        next_ = 0;
        return Next();
    }
    IUnknown* STDMETHODCALLTYPE Next() override { return next_ < items_.size() ? items_[next_++] : nullptr; }

private:
    std::vector<IUnknown*> items_;
    size_t next_ = 0;
};

class ScenarioObjects {
public:
    IScenarioInstance* find_instance(REFGUID id) {
        ScenarioObject* object = find(id);
        if (!object) return nullptr;
        object->AddRef();
        return object;
    }
    IScenarioEnumerator* enumerate(REFIID kind) {
        std::vector<IUnknown*> items;
        for (auto& object : objects)
            if (object->of_kind(kind)) items.push_back(object->as_unknown());
        return new Enumerator(std::move(items));
    }
    ScenarioObject* find(const GUID& id) {
        for (auto& object : objects)
            if (IsEqualGUID(object->id_, id)) return object.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<ScenarioObject>> objects;
};

std::mutex g_mutex;  // the control surface's changes; the library calls on the main thread
ScenarioObjects g_world;

}  // namespace

IScenarioInstance* standin::scenario_find_instance(REFGUID id) { return g_world.find_instance(id); }

IScenarioEnumerator* standin::scenario_enumerate(REFIID kind) { return g_world.enumerate(kind); }

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_clear(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_world.objects.clear();
    g_references = 0;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_add(const GUID* id, DWORD kinds, const DWORD* values,
                                                                const char* const* texts) {
    if (!id) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_world.objects.push_back(std::make_unique<ScenarioObject>(*id, kinds, values, texts));
}

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_child_add(const GUID* parent, BOOL as_objective,
                                                                      const GUID* child) {
    if (!parent || !child) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* p = g_world.find(*parent);
    ScenarioObject* c = g_world.find(*child);
    if (p && c) (as_objective ? p->objective_children : p->goal_children).push_back(c);
}

MODULE_FUNCTION DWORD MODULE_CALL standin_graphics3d_scenario_resolution(const GUID* id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* object = id ? g_world.find(*id) : nullptr;
    return object ? object->resolution_ : 0xFFFFFFFF;
}

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenario_references(void) { return g_references; }
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenario_enumerators(void) { return g_enumerators; }
