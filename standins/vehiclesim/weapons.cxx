// Weapons under the vehicle simulation: the user aircraft fires a round of a
// hardpoint (WeaponFired, and a second later WeaponDetonated on the ground
// below where it was fired), drops a flare (CountermeasureFired), and a damage
// report becomes ObjectDamagedByWeapon, each raised on the event chain with
// its record as the module fills it.
#include <cstring>
#include <string>
#include <vector>

#include "modules/aircraft.h"
#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/control_events.hxx"
#include "standins/support/sim_events.hxx"
#include "standins/terrain/control.h"
#include "standins/vehiclesim/control.h"
#include "standins/vehiclesim/weapons.hxx"

namespace {

constexpr const char* kModule = "vehiclesim";
constexpr OBJID kUserId = 1;
constexpr DWORD kLatitude = 139, kLongitude = 140, kAltitude = 141;
constexpr int kDegrees = 65, kFeet = 1;
constexpr DWORD kDetonationFrames = 30;  // a second of simulation frames
constexpr size_t kMostInFlight = 256;     // rounds fired and not yet detonated

#pragma pack(push, 4)
// The records the event chain points to (the texts as pointers).
struct WeaponRecord {
    const char* title;       // 0: the weapon's container title
    const char* owner_text;  // 4: the text its owner set
    DWORD firer;             // 8: the object that fired it
    DWORD hardpoint;         // 12
    DWORD rounds_left;       // 16: on the hardpoint, after this round
    double latitude;         // 20: degrees
    double longitude;        // 28: degrees
    double altitude;         // 36: feet
    DWORD round;             // 44: the round's number, from 1, the same when it fires and when it detonates
};
static_assert(sizeof(WeaponRecord) == 48, "weapon event record");
struct CountermeasureRecord {
    const char* kind;  // 0
    DWORD dropper;     // 4: the object that dropped it
    DWORD number;      // 8: countermeasures dropped so far, this one counted
    double latitude;   // 12
    double longitude;  // 20
    double altitude;   // 28
};
static_assert(sizeof(CountermeasureRecord) == 36, "countermeasure event record");
#pragma pack(pop)

struct Round {
    std::string title, owner_text;
    WeaponRecord record;
    DWORD frames_left;
};

std::vector<Round> g_in_flight;  // main thread only, as the event chain is
DWORD g_rounds = 0, g_countermeasures = 0;

// The controls module's events an object acts on when they are delivered to it.
constexpr DWORD kEventWeaponFire = standin::controls::kWeaponFire,
                kEventCountermeasureFire = standin::controls::kCountermeasureFire;

bool position_of(OBJID id, double* latitude, double* longitude, double* altitude) {
    IAircraftContainer* container = id == kUserId ? nullptr : ContainerByIdGet(id);
    ISimObject* sim = id == kUserId ? standin_aircraft_sim_object() : container ? container->GetSimObject() : nullptr;
    return sim && sim->ReadNumber(kLatitude, kDegrees, latitude, 0) == 0 &&
           sim->ReadNumber(kLongitude, kDegrees, longitude, 0) == 0 &&
           sim->ReadNumber(kAltitude, kFeet, altitude, 0) == 0;
}

// A round of the firer's hardpoint, the user's aircraft's or any other object's.
bool fire_weapon(OBJID firer, DWORD hardpoint) {
    char title[256] = {}, owner_text[256] = {};
    Round round{};
    const int left = g_in_flight.size() < kMostInFlight
                         ? standin_aircraft_weapon_fire(firer, hardpoint, title, sizeof title, owner_text,
                                                        sizeof owner_text)
                         : -1;
    WeaponRecord& r = round.record;
    const bool fired = left >= 0 && position_of(firer, &r.latitude, &r.longitude, &r.altitude);
    standin::log_call(kModule, "fire_weapon(%lu, %lu) = %d", firer, hardpoint, fired ? left : -1);
    if (!fired) return false;
    round.title = title;
    round.owner_text = owner_text;
    r.firer = firer;
    r.hardpoint = hardpoint;
    r.rounds_left = static_cast<DWORD>(left);
    r.round = ++g_rounds;
    round.frames_left = kDetonationFrames;
    g_in_flight.push_back(round);  // its texts are pointed to again when it detonates
    r.title = round.title.c_str();
    r.owner_text = round.owner_text.c_str();
    standin::raise_sim_event(standin::kEventWeaponFired, &r);
    return true;
}

bool fire_countermeasure(OBJID dropper) {
    CountermeasureRecord r{"Flare", dropper, 0, 0, 0, 0};
    const bool dropped = position_of(dropper, &r.latitude, &r.longitude, &r.altitude);
    if (dropped) r.number = ++g_countermeasures;
    standin::log_call(kModule, "fire_countermeasure(%lu) = %lu", dropper, r.number);
    if (dropped) standin::raise_sim_event(standin::kEventCountermeasureFired, &r);
    return dropped;
}

}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL standin_vehiclesim_fire_weapon(DWORD hardpoint) {
    return fire_weapon(kUserId, hardpoint) ? TRUE : FALSE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_vehiclesim_fire_countermeasure(void) {
    return fire_countermeasure(kUserId) ? TRUE : FALSE;
}

// An event delivered to an object (not through the controls): it fires or drops as the user's aircraft would.
void MODULE_CALL standin_vehiclesim_object_event(OBJID id, DWORD event, DWORD data) {
    if (event == kEventWeaponFire) fire_weapon(id, data);  // data: the hardpoint
    if (event == kEventCountermeasureFire) fire_countermeasure(id);
}

// Rounds detonate on the ground (the terrain's elevation) below where they were fired.
void standin_vehiclesim_weapons_frame() {
    std::vector<Round> detonating;
    for (auto it = g_in_flight.begin(); it != g_in_flight.end();)
        if (--it->frames_left == 0) {
            detonating.push_back(*it);
            it = g_in_flight.erase(it);
        } else {
            ++it;
        }
    for (Round& round : detonating) {
        round.record.title = round.title.c_str();
        round.record.owner_text = round.owner_text.c_str();
        round.record.altitude = standin_terrain_elevation(round.record.latitude, round.record.longitude) / 0.3048;
        standin::raise_sim_event(standin::kEventWeaponDetonated, &round.record);
    }
}

void standin_vehiclesim_weapons_reset() {
    g_in_flight.clear();
    g_rounds = g_countermeasures = 0;
}

MODULE_FUNCTION HRESULT MODULE_CALL ReportWeaponInflictedDamage(DWORD first, DWORD second, DWORD third) {
    standin::log_call("vehiclesim", "ReportWeaponInflictedDamage(%lu, %lu, %lu)", first, second, third);
    const DWORD record[3] = {first, second, third};
    standin::raise_sim_event(standin::kEventObjectDamagedByWeapon, const_cast<DWORD*>(record));
    return S_OK;
}
