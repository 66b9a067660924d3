// The user aircraft's title, as the aircraft module's object holds it (TITLE), for the modules that keep it with
// what they save of the flight; empty while the object has none.
#pragma once

#include <cstring>
#include <string>

#include "standins/aircraft/control.h"

namespace standin {

inline std::string user_aircraft_title() {
    constexpr DWORD kTitleVariable = 500;
    char title[MAX_PATH] = {};
    const int n = standin_aircraft_object_bytes(kTitleVariable, 0, title, sizeof title - 1);
    return n > 0 ? std::string(title, strnlen(title, static_cast<size_t>(n))) : std::string();
}

}  // namespace standin
