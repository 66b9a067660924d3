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

// Defined inside a linkage block: the header's declaration gives it C linkage and
// the export, and an initialised "extern" declaration would draw a warning.
extern "C" {
GLOBAL g_ApplicationGlobals = initial_globals();
}
