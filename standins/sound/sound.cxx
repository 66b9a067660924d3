// Stand-in for the sound module: its entry points, logged.
#include "modules/sound.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(sound)
