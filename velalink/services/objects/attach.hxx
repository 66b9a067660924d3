// Object attachment and attach points.
#pragma once

#include "modules/utility.h"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

void attach_fill(SessionMethods& methods);

struct EulerAngles {
    double pitch, bank, heading;  // radians
};
// The angles of a transform, in 32-bit float precision.
EulerAngles euler_from_matrix(const MATRIXF32& m);

}  // namespace velalink
