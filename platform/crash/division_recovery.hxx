// Completes a faulting DIV or IDIV with a saturated result.
#pragma once

#include <windows.h>

namespace platform {

// Decodes the instruction at the context's instruction pointer. For DIV and
// IDIV (one optional 0x66 prefix) writes the saturated quotient and remainder,
// steps past the instruction and returns -1; for anything else returns 0 and
// leaves the context alone.
LONG recover_division(CONTEXT* context);

}  // namespace platform
