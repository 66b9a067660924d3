// How a stand-in writes into the shared log (standins/log/control.h).
#pragma once

#include "modules/module_api.h"
#include "standins/log/control.h"
#include "standins/support/text_log.hxx"

// Defines a module's parameterless entry points <module>_module_init and
// <module>_module_deinit, logged under the module's name.
#define STANDIN_MODULE_ENTRY_POINTS(module)                                                    \
    MODULE_FUNCTION void MODULE_CALL module##_module_init(void) {                              \
        standin_log_init(#module, #module "_module_init()");                                   \
    }                                                                                          \
    MODULE_FUNCTION void MODULE_CALL module##_module_deinit(void) {                            \
        standin_log_deinit(#module, #module "_module_deinit()");                               \
    }

namespace standin {

// Appends a formatted call to the shared log.
template <typename... Args>
void log_call(const char* module, const char* format, Args... args) {
    standin_log_append(module, standin::format(format, args...).c_str());
}

inline void log_call(const char* module, const char* call) { standin_log_append(module, call); }

// Arguments as the log writes them.
inline const char* text_arg(const char* text) { return text ? text : "(null)"; }
inline std::string pointer_arg(const void* pointer) { return pointer ? standin::format("%p", pointer) : "null"; }

}  // namespace standin
