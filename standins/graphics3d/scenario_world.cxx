// The scene world's scenario objects: a list of objects made by the control
// surface, found by GUID and walked by kind, with their references counted so
// that tests see every reference released.
#include <cstring>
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

// A range and a range group of a flight segment: counted like the objects.
class Range final : public IScenarioRange {
public:
    explicit Range(const STANDIN_SCENARIO_RANGE& r)
        : r1_(r.r1), r2_(r.r2), r3_(r.r3), has_text_(r.text != nullptr), text_(r.text ? r.text : ""),
          missing(r.missing != FALSE) {
        for (int i = 0; i < 3; ++i) vector_[i] = r.vector[i];
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_references); }
    DWORD STDMETHODCALLTYPE R1() override { return r1_; }
    double STDMETHODCALLTYPE R2() override { return r2_; }
    double STDMETHODCALLTYPE R3() override { return r3_; }
    const char* STDMETHODCALLTYPE Text() override { return has_text_ ? text_.c_str() : nullptr; }
    void STDMETHODCALLTYPE Vector(float* xyz) override {
        for (int i = 0; xyz && i < 3; ++i) xyz[i] = vector_[i];
    }

private:
    DWORD r1_;
    double r2_, r3_;
    bool has_text_;
    std::string text_;
    float vector_[3];

public:
    bool missing;
};

class RangeGroup final : public IScenarioRangeGroup {
public:
    RangeGroup(const char* rg1, const char* rg2, bool is_missing)
        : rg1_(rg1 ? rg1 : ""), rg2_(rg2 ? rg2 : ""), has_rg1_(rg1 != nullptr), has_rg2_(rg2 != nullptr),
          missing(is_missing) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = IsEqualGUID(iid, IID_IUnknown) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_references); }
    DWORD STDMETHODCALLTYPE RangeCount() override { return static_cast<DWORD>(ranges.size()); }
    IScenarioRange* STDMETHODCALLTYPE Range(DWORD index) override {
        if (index >= ranges.size() || ranges[index]->missing) return nullptr;
        ranges[index]->AddRef();
        return ranges[index].get();
    }
    const char* STDMETHODCALLTYPE RG1() override { return has_rg1_ ? rg1_.c_str() : nullptr; }
    const char* STDMETHODCALLTYPE RG2() override { return has_rg2_ ? rg2_.c_str() : nullptr; }

    std::vector<std::unique_ptr<::Range>> ranges;

private:
    std::string rg1_, rg2_;
    bool has_rg1_, has_rg2_;

public:
    bool missing;
};

struct Landing {
    BYTE record[SCENARIO_LANDING_RECORD_SIZE];
    DWORD value;
};

// The flight-segment and landing-trigger interfaces of an object: parts of their own.
class SegmentFace final : public IScenarioFlightSegment {
public:
    explicit SegmentFace(ScenarioObject* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE GetSecondGuid(GUID* id) override {
        if (id) *id = second;
    }
    DWORD STDMETHODCALLTYPE RangeGroupCount() override { return static_cast<DWORD>(groups.size()); }
    IScenarioRangeGroup* STDMETHODCALLTYPE RangeGroup(DWORD index) override {
        if (index >= groups.size() || groups[index]->missing) return nullptr;
        groups[index]->AddRef();
        return groups[index].get();
    }

    GUID second{};
    std::vector<std::unique_ptr<::RangeGroup>> groups;

private:
    ScenarioObject* owner_;
};

class LandingFace final : public IScenarioLandingTrigger {
public:
    explicit LandingFace(ScenarioObject* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    DWORD STDMETHODCALLTYPE LandingCount() override { return static_cast<DWORD>(landings.size()); }
    BOOL STDMETHODCALLTYPE Landing(DWORD index, BYTE* record, DWORD* value) override {
        if (index >= landings.size() || !record || !value) return FALSE;
        std::memcpy(record, landings[index].record, SCENARIO_LANDING_RECORD_SIZE);
        *value = landings[index].value;
        return TRUE;
    }

    std::vector<::Landing> landings;

private:
    ScenarioObject* owner_;
};

class ScenarioObject final : public IScenarioInstance, public IScenarioGoal {
public:
    ScenarioObject(const GUID& id, DWORD kinds, const DWORD* values, const char* const* texts)
        : id_(id), objective_face_(this), segment_face_(this), landing_face_(this), kinds_(kinds) {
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
        else if (IsEqualGUID(iid, IID_ScenarioFlightSegment) && (kinds_ & STANDIN_SCENARIO_FLIGHT_SEGMENT) &&
                 !(kinds_ & STANDIN_SCENARIO_NO_QUERY))
            *out = static_cast<IScenarioFlightSegment*>(&segment_face_);
        else if (IsEqualGUID(iid, IID_ScenarioLandingTrigger) && (kinds_ & STANDIN_SCENARIO_LANDING_TRIGGER) &&
                 !(kinds_ & STANDIN_SCENARIO_NO_QUERY))
            *out = static_cast<IScenarioLandingTrigger*>(&landing_face_);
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

    // A goal reads its resolution as G2 and its state as T3 (where it has one): 0 pending, 1 completed, 2 failed.
    void STDMETHODCALLTYPE Resolve(DWORD resolution) override {
        resolution_ = resolution;
        if (!(kinds_ & STANDIN_SCENARIO_GOAL)) return;
        values_[1] = resolution;
        static const char* const kStates[] = {"Pending", "Completed", "Failed"};
        if (has_text_[2]) texts_[2] = resolution < 3 ? kStates[resolution] : "Resolved";
    }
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
    SegmentFace segment_face_;
    LandingFace landing_face_;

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
HRESULT SegmentFace::QueryInterface(REFIID iid, void** out) { return owner_->QueryInterface(iid, out); }
ULONG SegmentFace::AddRef() { return owner_->AddRef(); }
ULONG SegmentFace::Release() { return owner_->Release(); }
HRESULT LandingFace::QueryInterface(REFIID iid, void** out) { return owner_->QueryInterface(iid, out); }
ULONG LandingFace::AddRef() { return owner_->AddRef(); }
ULONG LandingFace::Release() { return owner_->Release(); }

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

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_segment_set_second_guid(const GUID* segment, const GUID* second) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* object = segment ? g_world.find(*segment) : nullptr;
    if (object && second) object->segment_face_.second = *second;
}

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_segment_add_group(const GUID* segment, const char* rg1,
                                                                    const char* rg2, BOOL missing) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* object = segment ? g_world.find(*segment) : nullptr;
    if (!object) return -1;
    auto& groups = object->segment_face_.groups;
    groups.push_back(std::make_unique<RangeGroup>(rg1, rg2, missing != FALSE));
    return static_cast<int>(groups.size()) - 1;
}

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_segment_add_range(const GUID* segment, int group,
                                                                    const STANDIN_SCENARIO_RANGE* range) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* object = segment ? g_world.find(*segment) : nullptr;
    if (!object || !range || group < 0 || static_cast<size_t>(group) >= object->segment_face_.groups.size())
        return -1;
    auto& ranges = object->segment_face_.groups[group]->ranges;
    ranges.push_back(std::make_unique<Range>(*range));
    return static_cast<int>(ranges.size()) - 1;
}

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_landing_add(const GUID* trigger, const BYTE* record24, DWORD value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ScenarioObject* object = trigger ? g_world.find(*trigger) : nullptr;
    if (!object || !record24) return -1;
    Landing landing{};
    std::memcpy(landing.record, record24, SCENARIO_LANDING_RECORD_SIZE);
    landing.value = value;
    object->landing_face_.landings.push_back(landing);
    return static_cast<int>(object->landing_face_.landings.size()) - 1;
}
