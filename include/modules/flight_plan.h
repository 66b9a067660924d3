// An air-traffic-control flight plan, made by the ATC module and handed to the
// scenario module and the AI; counted references. Slot order fixed: no virtual destructor.
#pragma once

#include <windows.h>

#ifdef __cplusplus
class ATC_FlightPlan {
public:
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;  // the last one frees the plan
    // Loads the plan file of that name (the plan extension added); 0 on success.
    virtual DWORD STDMETHODCALLTYPE Load(const char* name) = 0;
    // The name the plan was loaded from, "" before.
    virtual const char* STDMETHODCALLTYPE Name() = 0;
};
#else
typedef struct ATC_FlightPlan ATC_FlightPlan;
#endif
