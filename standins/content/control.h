// Control surface of the content stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "content".
#pragma once

#include "modules/content.h"

// The manager's readiness status (0, ready, until scripted).
MODULE_FUNCTION void MODULE_CALL standin_content_set_ready_status(DWORD status);
// Appends a folder to the list of a kind.
MODULE_FUNCTION void MODULE_CALL standin_content_add_folder(int kind, const char* folder);
// The next call that would make the manager fails with this reason.
MODULE_FUNCTION void MODULE_CALL standin_content_fail_next_get(const char* reason);
// The splash picture's path the manager gives (null: none, the default).
MODULE_FUNCTION void MODULE_CALL standin_content_set_splash_image(const char* path);
// An add-on path variable: "%name%" expands to value.
MODULE_FUNCTION void MODULE_CALL standin_content_set_path_variable(const char* name, const char* value);
// Forgets the manager, its path variables, its folders, splash picture, status and scripted failure.
MODULE_FUNCTION void MODULE_CALL standin_content_reset(void);
