// What the headers of the simulator's modules share. A module's own build
// (STANDIN_BUILD) exports its functions; the library and the tests import them.
// So a stand-in includes no other module's header.
#pragma once

#include <windows.h>

#ifdef __cplusplus
#define MODULE_EXTERN extern "C"
#else
#define MODULE_EXTERN
#endif

#if defined(STANDIN_BUILD)
#define MODULE_DLL __declspec(dllexport)
#else
#define MODULE_DLL __declspec(dllimport)
#endif

#define MODULE_FUNCTION MODULE_EXTERN MODULE_DLL
#define MODULE_CALL __stdcall

// A world position, as modules/utility.h describes it (which defines it the same).
#ifndef MODULES_LATLONALT_DEFINED
#define MODULES_LATLONALT_DEFINED
typedef struct LATLONALT {
    LONGLONG lat;
    LONGLONG lon;
    LONGLONG alt;
} LATLONALT;
#endif
