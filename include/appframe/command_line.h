// Command-line switches: the table parsed once at start-up, asked by index.
#pragma once

#include "appframe/base.h"

// Number of records of the switch table; a record's position is its index.
#define COMMAND_LINE_SWITCH_COUNT 38

// What command_line_switch_exists tells about a switch.
typedef enum SWITCH_ENUM {
    SWITCH_BAD_INDEX = -1,
    SWITCH_NOT_GIVEN = 0,
    SWITCH_GIVEN = 1,
    SWITCH_GIVEN_WITH_VALUE = 2,
} SWITCH_ENUM;

// The kind of value a switch takes.
typedef enum SWITCHTYPE {
    SWITCHTYPE_TEXT = 0,
    SWITCHTYPE_INTEGER = 1,
    SWITCHTYPE_FLOATING = 2,
    SWITCHTYPE_FLAG = 3,
} SWITCHTYPE;

APPFRAME_API SWITCH_ENUM APPFRAME_CALL command_line_switch_exists(DWORD index);
APPFRAME_API DWORD APPFRAME_CALL command_line_string_get(DWORD index, char* buffer, DWORD size);
APPFRAME_API DWORD APPFRAME_CALL command_line_int_get(DWORD index, DWORD* value);
APPFRAME_API DWORD APPFRAME_CALL command_line_float_get(DWORD index, double* value);
APPFRAME_API DWORD APPFRAME_CALL command_line_switch_clear(DWORD index);
