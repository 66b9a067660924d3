// Stand-in for the development-kit module: its entry points, logged.
#include "modules/devkit.h"
#include "standins/log/module_log.hxx"

namespace VLX {

MODULE_DLL void MODULE_CALL InitVDK() { standin_log_init("devkit", "VLX::InitVDK()"); }

MODULE_DLL void MODULE_CALL DeinitVDK() { standin_log_deinit("devkit", "VLX::DeinitVDK()"); }

}  // namespace VLX
