// The library's private window messages that the window functions send.
#pragma once

#include <windows.h>

namespace shell {

constexpr UINT WM_SIM_UPDATE = 0x466;
constexpr UINT WM_SIM_RESTYLE = 0x467;
constexpr UINT WM_SIM_DIALOG_CLOSE = 0x474;

}  // namespace shell
