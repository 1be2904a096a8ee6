// The range rule every stored colour follows: four components, each between 0
// and 1 inclusive (a negative zero counts as 0; NaN and infinities never pass).
#pragma once

#include "model/Color.h"

namespace model::detail {

constexpr bool IsNormalizedComponent(float value) { return value >= 0.0F && value <= 1.0F; }

// Red, green, blue and alpha in that order; false at the first component outside [0, 1].
constexpr bool IsNormalizedColor(const Color& color) {
    return IsNormalizedComponent(color.red) && IsNormalizedComponent(color.green) &&
           IsNormalizedComponent(color.blue) && IsNormalizedComponent(color.alpha);
}

}  // namespace model::detail
