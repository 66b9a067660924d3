// The main window of a host the test started, from the line the host prints
// before it runs frames ("host: main window <address>; running frames").
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "clients/wire/host_process.hxx"

inline HWND host_main_window(const vlwire::HostProcess& host) {
    const std::string marker = "host: main window ";
    for (const auto& line : host.lines())
        if (line.rfind(marker, 0) == 0)
            return reinterpret_cast<HWND>(std::strtoul(line.c_str() + marker.size(), nullptr, 16));
    return nullptr;
}
