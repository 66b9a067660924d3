// The log that every stand-in writes each call of the library into, shared by
// all stand-in DLLs of the process, so that tests can assert the order of calls
// across modules. It also keeps which modules are initialised.
#pragma once

#include <windows.h>

#if defined(STANDIN_LOG_BUILD)
#define STANDIN_LOG_FUNCTION extern "C" __declspec(dllexport)
#else
#define STANDIN_LOG_FUNCTION extern "C" __declspec(dllimport)
#endif
#define STANDIN_LOG_CALL __stdcall

// One entry: the module's name (its folder under standins/) and the call,
// written as "function(arguments)", followed by " = result" for a result.
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_append(const char* module, const char* call);
STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_count(void);
// Copy entry index's call (or module name) cut to size and terminated; the full
// length, or -1 when there is no such entry.
STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_get(int index, char* buffer, int size);
STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_module_get(int index, char* buffer, int size);
// Forgets the entries only: the modules stay initialised or not.
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_clear(void);

// A module's initialisation and de-initialisation entry points. Each logs its
// call; a de-initialisation of a module that is not initialised logs the call
// with " without init" and changes nothing.
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_init(const char* module, const char* call);
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_deinit(const char* module, const char* call);
STANDIN_LOG_FUNCTION BOOL STANDIN_LOG_CALL standin_log_initialised(const char* module);

// Scripts the module's next initialisation to fail as a module's does: the
// module stays uninitialised, logs the call with " failed" and asks the
// application to exit (the library's application_exit with 1, when the library
// is there; " failed, no application_exit" otherwise).
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_fail_init(const char* module);

// Forgets entries, initialised modules and scripted failures.
STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_reset(void);
