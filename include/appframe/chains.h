// Callback chains and the background thread.
//
// A chain is a list of callbacks under a number (0 to 47), run in insertion
// order on the thread that executes it. Chains are main-thread objects and take
// no lock. The background thread runs jobs that any thread hands it, one at a
// time, in the order they were queued.
#pragma once

#include "appframe/base.h"

#define CHAIN_COUNT 48
// Jobs that may wait for the background thread at once.
#define CHAIN_BACKGROUND_QUEUE_LIMIT 0x4000

typedef int CHAINID;

// Callbacks: the two-argument and the four-argument form.
typedef void(APPFRAME_CALL* CHAINPROC)(unsigned code, void* pointer);
typedef void(APPFRAME_CALL* CHAINPROC2)(unsigned code, void* pointer, void* user1, void* user2);

// A background job: two arguments, result ignored.
typedef DWORD(APPFRAME_CALL* BACKGROUNDPROC)(void* argument1, void* argument2);

APPFRAME_API DWORD APPFRAME_CALL chain_insert(CHAINID id, CHAINPROC callback);
APPFRAME_API DWORD APPFRAME_CALL chain_insert2(CHAINID id, CHAINPROC2 callback, void* user1, void* user2);
// Removes the first live entry with this callback, of either form.
APPFRAME_API DWORD APPFRAME_CALL chain_delete(CHAINID id, CHAINPROC callback);
// Removes the first live entry with this callback and both user words.
APPFRAME_API DWORD APPFRAME_CALL chain_delete2(CHAINID id, CHAINPROC2 callback, void* user1, void* user2);
APPFRAME_API DWORD APPFRAME_CALL chain_execute(CHAINID id, unsigned code, void* pointer);

APPFRAME_API DWORD APPFRAME_CALL chain_insert_background_thread(BACKGROUNDPROC function, void* argument1,
                                                                void* argument2);
APPFRAME_API DWORD APPFRAME_CALL chain_wait_background_thread(DWORD milliseconds);
APPFRAME_API void APPFRAME_CALL chain_suspend_background_thread(void);
APPFRAME_API void APPFRAME_CALL chain_resume_background_thread(void);
// User-mode and kernel-mode time of the background thread, in 100-nanosecond units.
APPFRAME_API DWORD APPFRAME_CALL chain_get_background_times(SVAR64* user_time, SVAR64* kernel_time);
