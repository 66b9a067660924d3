// Crash handling: the library's structured-exception filter, as the other modules see it.
#pragma once

#include "appframe/base.h"

// Filter results, as for a structured-exception filter.
#define APPLICATION_EXCEPTION_CONTINUE_EXECUTION (-1)
#define APPLICATION_EXCEPTION_CONTINUE_SEARCH 0
#define APPLICATION_EXCEPTION_EXECUTE_HANDLER 1

// (exception code, exception pointers) to one of the results above.
typedef LONG(APPFRAME_CALL* APPLICATION_EXCEPTION_FILTER)(DWORD code, EXCEPTION_POINTERS* pointers);

APPFRAME_API APPLICATION_EXCEPTION_FILTER APPFRAME_CALL application_exception_function_get(void);
