// The record of globals shared with the other modules, with its initial values.
#include "appframe/application.h"

namespace {

GLOBAL initial_globals() {
    GLOBAL g{};
    g.view_select_state = 2;
    g.load_builtin_plugins = 1;
    return g;
}

}  // namespace

APPFRAME_DATA GLOBAL g_ApplicationGlobals = initial_globals();
