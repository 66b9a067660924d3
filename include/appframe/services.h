// The services registry: modules offer one another objects by GUID. A module
// registers a service record with a factory; the registry creates the object on
// the first query that asks for an interface, keeps it and owns it until shut-down.
#pragma once

#include <unknwn.h>

#include "appframe/base.h"

// The interface id the factory is asked for: {0C3B74A2-2CFE-4B21-90D1-0F0C5DF7B577}.
static const GUID IID_ISimService = {
    0x0C3B74A2, 0x2CFE, 0x4B21, {0x90, 0xD1, 0x0F, 0x0C, 0x5D, 0xF7, 0xB5, 0x77}};

// Creates the service's object: (the service's GUID, IID_ISimService, the object pointer to fill).
typedef HRESULT(APPFRAME_CALL* SIMSERVICEFACTORY)(const GUID* service, const GUID* iid, void** object);

// The registration record, 564 bytes. The meaning of everything but the key and
// the factory lies with the registering module; the registry stores it.
typedef struct _SIMSERVICE {
    DWORD size;              // must be 564
    DWORD flags;             // 0 or an odd value
    GUID service;            // the key; not all zero
    GUID second;             // not all zero
    WCHAR first_name[128];   // not empty
    WCHAR second_name[128];  // not empty
    DWORD first_value;       // not 0
    DWORD second_value;
    SIMSERVICEFACTORY factory;  // not null
} SIMSERVICE;

#define SIMSERVICE_RECORD_SIZE 564u

// SimQueryServiceStatus: 0 not registered, 16 registered without an object yet,
// otherwise what the service object's status operation answers.
typedef DWORD _SIMSERVICESTATUS;
#define SIMSERVICE_STATUS_NOT_REGISTERED 0u
#define SIMSERVICE_STATUS_NOT_CREATED 16u

#define SIM_E_SERVICE_NOT_REGISTERED ((HRESULT)0x83600FD1L)
#define SIM_E_SERVICE_NOT_AVAILABLE ((HRESULT)0x83600FD2L)

// Called for each service with a copy of its record (size field 0) and the user
// value; a negative result stops the enumeration.
typedef LONG(APPFRAME_CALL* SIMENUMSERVICESPROC)(const SIMSERVICE* service, void* user);

APPFRAME_API HRESULT APPFRAME_CALL SimRegisterService(const SIMSERVICE* service);
APPFRAME_API HRESULT APPFRAME_CALL SimQueryService(const GUID* service, const GUID* iid, void** out);
APPFRAME_API HRESULT APPFRAME_CALL SimQueryServiceInfo(const GUID* service, SIMSERVICE* out);
APPFRAME_API _SIMSERVICESTATUS APPFRAME_CALL SimQueryServiceStatus(const GUID* service);
APPFRAME_API HRESULT APPFRAME_CALL SimEnumServices(SIMENUMSERVICESPROC callback, void* user);
