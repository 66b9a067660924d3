// The records that the simulator-event and mission chains point to for the
// events that carry data of their own. The modules that raise the events fill them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "appframe/paths.h"

namespace velalink {

#pragma pack(push, 4)
// Flight loaded or saved.
struct FlightFileEvent {
    FILETYPE type;
    char name[MAX_PATH];
};
// Weapon fired or detonated.
struct WeaponEventRecord {
    const char* text1;  // 0
    const char* text2;  // 4
    uint32_t word8, word12, word16;
    double value20, value28, value36;
    uint32_t word44;
};
static_assert(sizeof(WeaponEventRecord) == 48);
// Countermeasure fired.
struct CountermeasureEventRecord {
    const char* text;  // 0
    uint32_t word4, word8;
    double value12, value20, value28;
};
static_assert(sizeof(CountermeasureEventRecord) == 36);
// Object damaged by a weapon.
struct DamageEventRecord {
    uint32_t word0, word4, word8;
};
// A custom mission action executed.
struct CustomMissionAction {
    GUID guid;
    uint32_t word;
    const char* text;
};
#pragma pack(pop)

}  // namespace velalink
