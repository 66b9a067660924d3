// The 3D graphics module as the library calls it. A module of its own
// (stand-in: standins/graphics3d/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL graphics3d_module_init(void);
MODULE_FUNCTION void MODULE_CALL graphics3d_module_deinit(void);
// Frees the scenery objects still held, before the modules are de-initialised.
MODULE_FUNCTION void MODULE_CALL g3d_free_remaining_scenery_objects(void);
// The model-view mode, 0 to 3.
MODULE_FUNCTION int MODULE_CALL g3d_GetModelViewMode(void);
MODULE_FUNCTION void MODULE_CALL g3d_LoadModelFromFile(const char* model_path, const char* texture_path);

// What lies under a position; the ground elevation (metres) comes first.
typedef struct SURFACE_INFO {
    double elevation;
    DWORD surface_type;
    DWORD flags;
    double normal[3];
} SURFACE_INFO;
#define G3D_SURFACE_GROUND 0x10000
// Non-zero when the surface under position was found.
MODULE_FUNCTION BOOL MODULE_CALL get_surface_info(const LATLONALT* position, SURFACE_INFO* info, DWORD flags);

// The scene world (world.cxx of the stand-in): its objects and its scenario
// objects (scenario_world.cxx).
#include "modules/sim_objects.h"
#ifdef __cplusplus
// The scene world's scenario objects (goals, mission objectives, flight
// segments, landing triggers, actions), each an instance with an instance GUID.
// Slot orders are fixed: no virtual destructors.
// {D754CE55-21BC-42DE-B55A-0C3D3ECEEA61}
static const GUID IID_ScenarioInstance = {0xD754CE55, 0x21BC, 0x42DE, {0xB5, 0x5A, 0x0C, 0x3D, 0x3E, 0xCE, 0xEA, 0x61}};
// {66EF5971-42F8-4000-AB70-6C416F6C9D95}
static const GUID IID_ScenarioGoal = {0x66EF5971, 0x42F8, 0x4000, {0xAB, 0x70, 0x6C, 0x41, 0x6F, 0x6C, 0x9D, 0x95}};
// {533B1F0C-6BC9-4FAF-A0F4-529878BDEA15}
static const GUID IID_ScenarioMissionObjective = {
    0x533B1F0C, 0x6BC9, 0x4FAF, {0xA0, 0xF4, 0x52, 0x98, 0x78, 0xBD, 0xEA, 0x15}};
// {49656727-5F62-4CC5-AFE1-A5CF3A74F7D6}
static const GUID IID_ScenarioFlightSegment = {
    0x49656727, 0x5F62, 0x4CC5, {0xAF, 0xE1, 0xA5, 0xCF, 0x3A, 0x74, 0xF7, 0xD6}};
// {4DF5F08D-17D9-4EB9-8B60-9CD2C980E6C7}
static const GUID IID_ScenarioLandingTrigger = {
    0x4DF5F08D, 0x17D9, 0x4EB9, {0x8B, 0x60, 0x9C, 0xD2, 0xC9, 0x80, 0xE6, 0xC7}};

class IScenarioInstance : public IUnknown {
public:
    virtual BOOL STDMETHODCALLTYPE IsA(REFIID kind) = 0;
    virtual void STDMETHODCALLTYPE GetInstanceGuid(GUID* id) = 0;
};

// Texts are null when the object has none; they live as long as the object.
// ChildGoal hands out a reference (released by the caller), or null.
class IScenarioGoal : public IUnknown {
public:
    virtual void STDMETHODCALLTYPE Resolve(DWORD resolution) = 0;
    virtual DWORD STDMETHODCALLTYPE G1() = 0;
    virtual DWORD STDMETHODCALLTYPE G2() = 0;
    virtual const char* STDMETHODCALLTYPE T1() = 0;
    virtual DWORD STDMETHODCALLTYPE G3() = 0;
    virtual DWORD STDMETHODCALLTYPE G4() = 0;
    virtual DWORD STDMETHODCALLTYPE G5() = 0;
    virtual IUnknown* STDMETHODCALLTYPE ChildGoal(DWORD index) = 0;
    virtual const char* STDMETHODCALLTYPE T2() = 0;
    virtual const char* STDMETHODCALLTYPE T3() = 0;
};

class IScenarioMissionObjective : public IUnknown {
public:
    virtual DWORD STDMETHODCALLTYPE O1() = 0;
    virtual const char* STDMETHODCALLTYPE Text() = 0;
    virtual DWORD STDMETHODCALLTYPE O2() = 0;
    virtual DWORD STDMETHODCALLTYPE O3() = 0;
    virtual DWORD STDMETHODCALLTYPE O4() = 0;
    virtual DWORD STDMETHODCALLTYPE O5() = 0;
    virtual DWORD STDMETHODCALLTYPE O6() = 0;
    virtual DWORD STDMETHODCALLTYPE O7() = 0;
    virtual DWORD STDMETHODCALLTYPE O8() = 0;
    virtual DWORD STDMETHODCALLTYPE O9() = 0;
    virtual IUnknown* STDMETHODCALLTYPE ChildGoal(DWORD index) = 0;
};

// A flight segment's ranges and their groups: counted objects handed out with
// a reference for the caller, or null. Texts are null when there is none.
class IScenarioRange : public IUnknown {
public:
    virtual DWORD STDMETHODCALLTYPE R1() = 0;
    virtual double STDMETHODCALLTYPE R2() = 0;
    virtual double STDMETHODCALLTYPE R3() = 0;
    virtual const char* STDMETHODCALLTYPE Text() = 0;
    virtual void STDMETHODCALLTYPE Vector(float* xyz) = 0;
};

class IScenarioRangeGroup : public IUnknown {
public:
    virtual DWORD STDMETHODCALLTYPE RangeCount() = 0;
    virtual IScenarioRange* STDMETHODCALLTYPE Range(DWORD index) = 0;
    virtual const char* STDMETHODCALLTYPE RG1() = 0;
    virtual const char* STDMETHODCALLTYPE RG2() = 0;
};

class IScenarioFlightSegment : public IUnknown {
public:
    virtual void STDMETHODCALLTYPE GetSecondGuid(GUID* id) = 0;
    virtual DWORD STDMETHODCALLTYPE RangeGroupCount() = 0;
    virtual IScenarioRangeGroup* STDMETHODCALLTYPE RangeGroup(DWORD index) = 0;
};

// A landing: its 24-byte record and a value, as the trigger keeps them.
#define SCENARIO_LANDING_RECORD_SIZE 24
class IScenarioLandingTrigger : public IUnknown {
public:
    virtual DWORD STDMETHODCALLTYPE LandingCount() = 0;
    // True with the record (24 bytes) and the value when the landing exists.
    virtual BOOL STDMETHODCALLTYPE Landing(DWORD index, BYTE* record, DWORD* value) = 0;
};

// A walk over the world's objects of one kind. Items are lent: valid until
// the enumerator is destroyed, not released by the caller.
class IScenarioEnumerator {
public:
    virtual void STDMETHODCALLTYPE Destroy(DWORD free) = 0;
    virtual IUnknown* STDMETHODCALLTYPE First() = 0;
    virtual IUnknown* STDMETHODCALLTYPE Next() = 0;
};

struct IWorld {
    // The world takes a reference.
    virtual HRESULT __stdcall AddObject(IWorldObject* object, DWORD a, DWORD b) = 0;
    // Tells the object's removal listeners, then drops the world's reference.
    virtual HRESULT __stdcall RemoveObject(IWorldObject* object) = 0;
    // No reference added; null when no object of the world has that id.
    virtual IWorldObject* __stdcall FindObject(OBJID id) = 0;
    // The scenario instance of that GUID (a reference the caller releases), or null.
    virtual IScenarioInstance* __stdcall FindInstance(REFGUID id) = 0;
    virtual IScenarioEnumerator* __stdcall Enumerate(REFIID kind, DWORD reserved1, DWORD reserved2) = 0;
    // The objects that answer iid within radius metres of position (a reference the caller releases), or null.
    virtual IWorldSearch* __stdcall Search(REFIID iid, const LATLONALT* position, double radius) = 0;
    // Object events of a kind (kObjectAddedEventKind, kObjectRemovedEventKind) for the listener.
    virtual HRESULT __stdcall RegisterObjectEventListener(REFGUID kind, IWorldObjectEventListener* listener,
                                                          DWORD reserved) = 0;
    virtual HRESULT __stdcall UnregisterObjectEventListener(REFGUID kind, IWorldObjectEventListener* listener) = 0;
};
// The world while a scene exists, else null.
MODULE_FUNCTION IWorld* MODULE_CALL scenedb_get_world(void);

// A search of the world walked in pieces, for a caller that may not hold the main thread for a whole
// search: the objects that answer iid within radius metres of position, in the world's order, among the
// objects the world holds when the walk begins (one added later is not found). An object removed before
// the walk reaches it is not found; each object's position is read when the walk reaches it. Optional
// exports: a world module without them offers IWorld::Search alone.
typedef struct WORLD_SEARCH_WALK* HWORLDSEARCH;
// The walk, or null when there is no world (or no position).
MODULE_FUNCTION HWORLDSEARCH MODULE_CALL scenedb_search_begin(REFIID iid, const LATLONALT* position, double radius);
// Looks at up to most of the world's next objects and puts those found in found (room for most), each a
// reference the caller releases, their number in *count; FALSE once the walk has passed its last object.
MODULE_FUNCTION BOOL MODULE_CALL scenedb_search_next(HWORLDSEARCH walk, DWORD most, IUnknown** found, DWORD* count);
MODULE_FUNCTION void MODULE_CALL scenedb_search_end(HWORLDSEARCH walk);
#endif
