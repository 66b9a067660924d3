// A client's double narrowed to the float the view-window module takes: values
// beyond the float range stop at it and NaN gives 0, as the integer conversions
// of the client's values do, so that no client value reaches an undefined conversion.
#pragma once

#include <cfloat>
#include <cmath>

namespace velalink {

inline float narrowed_to_float(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value >= FLT_MAX) return FLT_MAX;
    if (value <= -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace velalink
