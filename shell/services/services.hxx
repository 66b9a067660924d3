// The services registry's side towards start-up and shut-down, and the service
// object's interface as the registry reaches it.
#pragma once

#include "appframe/services.h"

namespace shell {

// The object a factory creates. The registry calls QueryInterface, Release and
// the status operation (slot 6); slots 4 and 5 belong to the service modules.
struct ISimService : IUnknown {
    virtual HRESULT APPFRAME_CALL slot4() = 0;
    virtual HRESULT APPFRAME_CALL slot5() = 0;  // an operation without arguments
    virtual _SIMSERVICESTATUS APPFRAME_CALL status() = 0;
};

// Shut-down: releases every object the registry created and empties it.
void shutdown_services();

}  // namespace shell
