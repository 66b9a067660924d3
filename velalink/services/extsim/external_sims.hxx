// External simulations: a client takes over the simulation of vehicles. Its
// registrations go to the vehicle-simulation module's generic vehicle manager,
// which calls the session's callback object; each callback becomes a message
// to the client (replies 30 to 34) and a synchronous block until it answers.
// Main thread only.
#pragma once

#include <cstdint>

#include "modules/vehiclesim.h"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

class ClientSession;

constexpr uint32_t kExternalSimCreateBase = 45;  // + (text length & ~3)
constexpr uint32_t kExternalSimDestroySize = 32;
constexpr uint32_t kExternalSimSimulateHeader = 52;
constexpr uint32_t kExternalSimSimulateMinimum = 56;
constexpr uint32_t kExternalSimLocationChangedSize = 64;
constexpr uint32_t kExternalSimEventSize = 40;
constexpr uint32_t kExternalSimTextBound = 2048;
// The registrations (primary and secondary together) a session may hold (exception 11 past it).
constexpr size_t kMaxSessionExternalSims = 64;
// The registrations of all sessions together.
constexpr size_t kMaxExternalSimsOfAllClients = 512;

// One per session, handed to the manager at every registration of the session.
// Lives as long as the session's registrations: the session gives them up
// before it goes, so the manager never calls a callback object that is gone.
class ExternalSimCallbacks final : public IExternalSimCallbacks {
public:
    explicit ExternalSimCallbacks(ClientSession* session) : session_(session) {}
    void __stdcall Create(REFGUID sim, OBJID object, DWORD value1, DWORD value2, const char* text) override;
    void __stdcall Destroy(REFGUID sim, OBJID object) override;
    void __stdcall Simulate(REFGUID sim, OBJID object, double value, DWORD value32, DWORD define_id) override;
    void __stdcall LocationChanged(REFGUID sim, OBJID object, double value1, double value2, double value3,
                                   DWORD value4, DWORD value5) override;
    BOOL __stdcall Event(REFGUID sim, OBJID object, DWORD event, DWORD data) override;

private:
    ClientSession* session_;
};

// The family's methods and its end of a session (its registrations are given up).
void external_sims_fill(SessionMethods& methods);
void external_sims_session_ended(int32_t client_number);

}  // namespace velalink
