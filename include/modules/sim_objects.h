// Interfaces of the simulated objects that several modules share: the scene
// world's objects and their removal listeners, the aircraft containers with
// their simulations and AI controllers, and ATC flight plans. Interfaces only:
// the functions that hand them out are in each module's own header.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "modules/module_api.h"  // LATLONALT

typedef DWORD OBJID;

#ifdef __cplusplus

// The id under which removal listeners register with an object.
// {E957F099-BD2B-4C74-9C69-7B45AB0EB520}
inline constexpr GUID kRemovalListenerId = {
    0xE957F099, 0xBD2B, 0x4C74, {0x9C, 0x69, 0x7B, 0x45, 0xAB, 0x0E, 0xB5, 0x20}};
// IWorldObjectAccess, offered by the source of a removal notice.
// {92D415E4-0A9B-4AB2-8411-FE9D2869F172}
inline constexpr GUID kWorldObjectAccessIid = {
    0x92D415E4, 0x0A9B, 0x4AB2, {0x84, 0x11, 0xFE, 0x9D, 0x28, 0x69, 0xF1, 0x72}};
// The AI flight-plan interface of an AI controller (IAIFlightPlan).
// {5396E70F-3897-40B9-AFD5-7053487D77F1}
inline constexpr GUID kAIFlightPlanIid = {
    0x5396E70F, 0x3897, 0x40B9, {0xAF, 0xD5, 0x70, 0x53, 0x48, 0x7D, 0x77, 0xF1}};
// The object-owner service of a simulation: service id and interface id (IObjectOwner).
// {498955B6-58B2-48E4-9720-71202CC237E2}, {BF037DBE-B90A-4015-86F1-D3F6C716E8AD}
inline constexpr GUID kObjectOwnerServiceId = {
    0x498955B6, 0x58B2, 0x48E4, {0x97, 0x20, 0x71, 0x20, 0x2C, 0xC2, 0x37, 0xE2}};
inline constexpr GUID kObjectOwnerIid = {
    0xBF037DBE, 0xB90A, 0x4015, {0x86, 0xF1, 0xD3, 0xF6, 0xC7, 0x16, 0xE8, 0xAD}};

struct IWorldObject;
struct ISimObject;  // modules/aircraft.h

// Told when an object it registered with leaves the scene world; the source
// offers IWorldObjectAccess. Plain interface: neither queried nor counted.
struct IObjectRemovalListener {
    virtual HRESULT __stdcall OnObjectRemoved(IUnknown* source) = 0;
};

struct IWorldObjectAccess : IUnknown {
    // The object removed (no reference added).
    virtual IWorldObject* __stdcall GetWorldObject() = 0;
};

// The world's searches (IWorld::Search) look for objects that answer this id
// with IWorldSimObject; objects reported by the world's object events answer
// the second.
// {261FAF12-9648-414F-B5F4-C8AAB50EA081}
inline constexpr GUID kWorldSearchIid = {
    0x261FAF12, 0x9648, 0x414F, {0xB5, 0xF4, 0xC8, 0xAA, 0xB5, 0x0E, 0xA0, 0x81}};
// {1F976AA0-B7A9-41FB-BBF0-FA34ED6B34F4}
inline constexpr GUID kWorldSimObjectIid = {
    0x1F976AA0, 0xB7A9, 0x41FB, {0xBB, 0xF0, 0xFA, 0x34, 0xED, 0x6B, 0x34, 0xF4}};
// Event kinds of IWorld::RegisterObjectEventListener: an object was added or
// removed. The event object offers IWorldObjectAccess under kObjectAddedAccessIid
// (added) or kWorldObjectAccessIid (removed).
// {BE95D244-664D-48D5-A047-0207E583400C}
inline constexpr GUID kObjectAddedEventKind = {
    0xBE95D244, 0x664D, 0x48D5, {0xA0, 0x47, 0x02, 0x07, 0xE5, 0x83, 0x40, 0x0C}};
inline constexpr GUID kObjectRemovedEventKind = kRemovalListenerId;
// {56BBC626-939C-43DA-B028-101F79DF5960}
inline constexpr GUID kObjectAddedAccessIid = {
    0x56BBC626, 0x939C, 0x43DA, {0xB0, 0x28, 0x10, 0x1F, 0x79, 0xDF, 0x59, 0x60}};

// The simulation of a world object as searches and object events see it. Plain interface.
struct ISimCategory {
    // Whether the simulation is of that category: "Airplane", "Helicopter", "Boat", "GroundVehicle", "Weapon".
    virtual BOOL __stdcall IsCategory(const char* name) = 0;
    virtual OBJID __stdcall GetObjectId() = 0;
};

// Told of every object added to or removed from the world, for the kind it registered. Plain interface.
struct IWorldObjectEventListener {
    virtual void __stdcall OnObjectEvent(IUnknown* event) = 0;
};

// An object of the scene world; it is its own notification interface.
struct IWorldObject : IUnknown {
    // Writes the object id to *id and returns id.
    virtual OBJID* __stdcall GetObjectId(OBJID* id) = 0;
    virtual HRESULT __stdcall RegisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener,
                                                      DWORD reserved) = 0;
    virtual HRESULT __stdcall UnregisterRemovalListener(REFGUID listener_id, IObjectRemovalListener* listener) = 0;
    // Tells every registered listener that the world removed the object (the world calls it).
    virtual void __stdcall NotifyRemoved() = 0;
    // 1 keeps the object on the ground, 0 lets it go.
    virtual void __stdcall SetGroundClamp(DWORD clamp) = 0;
};

// A world object with a simulation (kWorldSearchIid, kWorldSimObjectIid).
struct IWorldSimObject : IUnknown {
    // The object's simulation (no reference added), or null when it has none.
    virtual ISimCategory* __stdcall GetSimCategory() = 0;
    virtual void __stdcall GetWorldPosition(LATLONALT* position) = 0;
};

// The objects a world search found, walked in order.
struct IWorldSearch : IUnknown {
    // The object at the walk's place (no reference added), null past the last.
    virtual IUnknown* __stdcall Current() = 0;
    virtual void __stdcall Next() = 0;
};

// Three values of a simulation: a position offset or a rotation.
struct SIM_VECTOR {
    double x, y, z;
};
// A world position laid out as LATLONALT: latitude, longitude, altitude in fixed point.
struct SIM_POSITION {
    LONGLONG lat, lon, alt;
};

// A simulation of an object.
struct ISim : IUnknown {
    virtual HRESULT __stdcall SetSimVar(DWORD variable, DWORD units, double value, DWORD index) = 0;
    virtual HRESULT __stdcall GetSimVar(DWORD variable, DWORD units, double* value, DWORD index) = 0;
    virtual HRESULT __stdcall QueryService(REFGUID service, REFIID iid, void** out) = 0;
    // lon_alt_lat: longitude radians, altitude feet, latitude radians; attitude: pitch, heading, bank radians.
    virtual HRESULT __stdcall SetPositionAttitude(const double* lon_alt_lat, const double* attitude, DWORD on_ground,
                                                  DWORD reserved) = 0;
    virtual const SIM_POSITION* __stdcall GetPosition() = 0;
    // Radians.
    virtual double __stdcall GetPitch() = 0;
    virtual double __stdcall GetBank() = 0;
    virtual double __stdcall GetHeading() = 0;
    virtual DWORD __stdcall GetNetworkMode() = 0;
    // Rotations in the order pitch, heading, bank; values as the client gave them.
    virtual HRESULT __stdcall AttachChild(SIM_VECTOR parent_offset, SIM_VECTOR parent_rotation, ISim* child,
                                          SIM_VECTOR child_offset, SIM_VECTOR child_rotation) = 0;
    virtual HRESULT __stdcall ReleaseAttached(OBJID child) = 0;
    // Delivers a simulator event with its data to the object (the library passes 0 as reserved).
    virtual HRESULT __stdcall DeliverEvent(DWORD event, DWORD data, DWORD reserved) = 0;
    // A secondary external simulation beside the object's own (parameters: text, never null).
    virtual HRESULT __stdcall AttachSecondarySim(REFGUID sim, const char* parameters, DWORD variable_count) = 0;
    virtual HRESULT __stdcall DetachSecondarySim(REFGUID sim) = 0;
};

struct IObjectOwner : IUnknown {
    virtual HRESULT __stdcall SetOwner(DWORD kind, OBJID owner, DWORD reserved) = 0;
};

struct IATCFlightPlan : IUnknown {
    // 0 when the plan of that name (without extension) was loaded.
    virtual DWORD __stdcall Load(const char* name) = 0;
    // The name the plan was loaded from, "" before.
    virtual const char* __stdcall Name() = 0;
};

struct IAIFlightPlan : IUnknown {
    virtual HRESULT __stdcall SetFlightPlan(IATCFlightPlan* plan) = 0;
};

// The AI controller as a container hands it out: reference-counted.
struct IContainerAIController : IUnknown {
    virtual HRESULT __stdcall ReleaseControl(DWORD a, DWORD b) = 0;
};

// An aircraft container: an object of the world with its simulation.
struct IAircraftContainer : IWorldObject {
    // mark 1: the object was created by a client.
    virtual void __stdcall SetClientCreated(DWORD mark) = 0;
    // The simulation (no reference added), or null.
    virtual ISim* __stdcall GetSim() = 0;
    // The AI controller with a reference for the caller, or null.
    virtual IContainerAIController* __stdcall GetAIController() = 0;
    // Drops the AI controller (argument 0).
    virtual void __stdcall DropAIController(DWORD reserved) = 0;
    // The object's simulation as reading and writing datums sees it, or null when it has none.
    virtual ISimObject* __stdcall GetSimObject() = 0;
    // The object's current position.
    virtual void __stdcall GetPosition(LATLONALT* position) = 0;
};

#endif  // __cplusplus

#ifdef __cplusplus
// The weapon-system service of a simulation: service id and interface id alike (IWeaponSystem).
// {C4D56EF3-BA5A-44C1-A092-43ABA85F35D3}
inline constexpr GUID kWeaponSystemId = {
    0xC4D56EF3, 0xBA5A, 0x44C1, {0xA0, 0x92, 0x43, 0xAB, 0xA8, 0x5F, 0x35, 0xD3}};

// A counted text as the weapon system keeps it.
struct SIM_STRING {
    const char* text;
    DWORD length;
};

struct IWeaponSystem : IUnknown {
    virtual HRESULT __stdcall AttachWeapon(DWORD hardpoint, const char* title, DWORD rounds, DWORD rounds_loaded,
                                           const char* text) = 0;
    virtual HRESULT __stdcall ClearAllWeapons() = 0;
    virtual HRESULT __stdcall SetOwnerText(const char* text) = 0;
    virtual HRESULT __stdcall SetSourceText(const SIM_STRING* text) = 0;
};
#endif  // __cplusplus

#ifdef __cplusplus
// The attach-point service of a container, reached through its IServiceProvider:
// service id {50F0B66B-0E3A-11DB-9609-00E08161165F}, interface id {DAF9C7BD-B104-4894-B6EA-7A8D667F539C}.
inline constexpr GUID kAttachPointServiceId = {
    0x50F0B66B, 0x0E3A, 0x11DB, {0x96, 0x09, 0x00, 0xE0, 0x81, 0x61, 0x16, 0x5F}};
inline constexpr GUID kAttachPointIid = {
    0xDAF9C7BD, 0xB104, 0x4894, {0xB6, 0xEA, 0x7A, 0x8D, 0x66, 0x7F, 0x53, 0x9C}};

struct IAttachPoints : IUnknown {
    // The point's 4 x 4 transform (16 floats, column-major, translation in metres at 12 to 14); non-zero on success.
    virtual BOOL __stdcall GetTransform(DWORD_PTR handle, float* matrix) = 0;
    // Non-zero with *handle set when the object has a point of that name.
    virtual BOOL __stdcall FindByName(const char* name, DWORD_PTR* handle) = 0;
};
#endif  // __cplusplus
