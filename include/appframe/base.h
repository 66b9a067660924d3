// Common definitions of the library's exported interface.
#pragma once

#include <windows.h>

#ifdef __cplusplus
#define APPFRAME_EXTERN_C extern "C"
#else
#define APPFRAME_EXTERN_C
#endif

// APPFRAME_BUILD: compiling the library itself. APPFRAME_STATIC_LINK: a test
// program linking the library's objects directly. Otherwise: a module importing
// the DLL.
#if defined(APPFRAME_BUILD)
#define APPFRAME_API APPFRAME_EXTERN_C __declspec(dllexport)
#define APPFRAME_DATA APPFRAME_EXTERN_C __declspec(dllexport)
#elif defined(APPFRAME_STATIC_LINK)
#define APPFRAME_API APPFRAME_EXTERN_C
#define APPFRAME_DATA APPFRAME_EXTERN_C
#else
#define APPFRAME_API APPFRAME_EXTERN_C __declspec(dllimport)
#define APPFRAME_DATA APPFRAME_EXTERN_C __declspec(dllimport)
#endif

// Every export uses the standard Windows calling convention.
#define APPFRAME_CALL __stdcall

// Unsigned results of the C-style services.
#define APPFRAME_OK 0u
#define APPFRAME_FAIL 0xFFFFFFFFu

// 64-bit values as two 32-bit halves, low half first.
typedef struct VAR64 {
    DWORD lo;
    DWORD hi;
} VAR64;

typedef struct SVAR64 {
    DWORD lo;
    LONG hi;
} SVAR64;
