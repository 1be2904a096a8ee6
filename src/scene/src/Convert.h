// Model values in the form render data stores them. Private to the scene module.
#pragma once

#include "cgmath/Point.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Color.h"

namespace scene::detail {

inline drawing::Color ToDrawingColor(const model::Color& color) {
    return {color.red, color.green, color.blue, color.alpha};
}

// Narrows a model position (metres, double) to what the GPU receives.
inline cgmath::Point3<float> ToFloat(const cgmath::Point3<double>& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace scene::detail
