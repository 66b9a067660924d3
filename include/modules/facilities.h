// The facilities module as the library calls it: its entry points. A module of its
// own (stand-in: standins/facilities/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL facilities_module_init(void);
MODULE_FUNCTION void MODULE_CALL facilities_module_deinit(void);

// A runway's ident ("09L") as text cut to size and terminated; designator 0
// none, 1 L, 2 R, 3 C, 4 W. The characters written.
MODULE_FUNCTION int MODULE_CALL FormatRunwayIdent(int number, int designator, char* text, int size);
// A parking space's name ("Gate B 12") from its name code, number, type and
// further fields, as text cut to size and terminated. The characters written.
MODULE_FUNCTION int MODULE_CALL FormatParkingSpaceName(DWORD name, DWORD number, DWORD type, DWORD suffix, DWORD side,
                                                       char* text, int size);

// Facility records as the module hands them out: the ident (8 characters, not
// necessarily terminated) and the position in degrees and metres, then the
// fields of the kind. Packed to 4 bytes, as the module lays them out.
#pragma pack(push, 4)
typedef struct FACILITY_AIRPORT_ID {
    char ident[8];
    double latitude, longitude, altitude;
} FACILITY_AIRPORT_ID;
typedef struct FACILITY_WAYPOINT_ID {
    char ident[8];
    double latitude, longitude, altitude;
    DWORD kind;
} FACILITY_WAYPOINT_ID;
typedef struct FACILITY_NDB_ID {
    char ident[8];
    double latitude, longitude, altitude;
    DWORD kind, frequency;
} FACILITY_NDB_ID;
typedef struct FACILITY_VOR_ID {
    char ident[8];
    double latitude, longitude, altitude;
    DWORD w1, w2_flags, w3, w4;
    double second_latitude, second_longitude, second_altitude;
    DWORD w5;
} FACILITY_VOR_ID;
typedef struct FACILITY_TACAN_ID {
    char ident[8];
    double latitude, longitude, altitude;
    DWORD w1, w2, w3;
} FACILITY_TACAN_ID;
#pragma pack(pop)

// Facility kinds of the lists and subscriptions.
#define FACILITY_KIND_AIRPORT 0
#define FACILITY_KIND_WAYPOINT 1
#define FACILITY_KIND_NDB 2
#define FACILITY_KIND_VOR 3
#define FACILITY_KIND_TACAN 4
#define FACILITY_KIND_COUNT 5

// What a subscription's callback receives: the facilities the module added.
typedef struct FacilityCallBackData {
    DWORD handle;         // the subscription
    DWORD count;          // records in the array
    void* context;        // as given to the subscribe function
    const void* records;  // count records of the subscription's kind
} FacilityCallBackData;
typedef void(MODULE_CALL* FACILITY_CALLBACK)(const FacilityCallBackData* data);

// The whole list of a kind: the number of records, the array (null when empty)
// in *records, allocated with the library's memory manager; the caller frees it.
MODULE_FUNCTION int MODULE_CALL FacilityGetAirportList(FACILITY_AIRPORT_ID** records);
MODULE_FUNCTION int MODULE_CALL FacilityGetWayPointList(FACILITY_WAYPOINT_ID** records);
MODULE_FUNCTION int MODULE_CALL FacilityGetNdbList(FACILITY_NDB_ID** records);
MODULE_FUNCTION int MODULE_CALL FacilityGetVorList(FACILITY_VOR_ID** records);
MODULE_FUNCTION int MODULE_CALL FacilityGetTacanList(FACILITY_TACAN_ID** records);

// Subscriptions to the facilities the module adds later: a non-zero handle.
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetAirports(FACILITY_CALLBACK callback, void* context);
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetWayPoints(FACILITY_CALLBACK callback, void* context);
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetNdbs(FACILITY_CALLBACK callback, void* context);
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetVors(FACILITY_CALLBACK callback, void* context);
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetTacans(FACILITY_CALLBACK callback, void* context);
MODULE_FUNCTION void MODULE_CALL FacilitiesUnSubscribeGetData(DWORD handle);
