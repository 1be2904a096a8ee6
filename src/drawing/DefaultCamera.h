// The framing rule that puts a camera in the default view of a model. It belongs
// to the viewport's vocabulary but only computes camera members, so it lives
// beside the camera and needs nothing of the view.
#pragma once

#include <optional>

#include "cgmath/BBox3.h"
#include "drawing/Camera.h"

namespace viewport {

// Looks at the model origin (not the box centre) from azimuth -45 degrees,
// elevation 15 degrees, far enough that a sphere about the origin through the
// box's farthest corner (radius at least 0.01 m; 1 m without bounds) fits the
// 45-degree view with a 15 per cent margin. `aspect` is width over height; values
// at or below 0.01 count as 0.01, and a wide aspect never brings the eye closer
// than aspect 1 does. Sets perspective and a 45-degree field of view. Never fails.
void SetDefaultCamera(drawing::Camera& camera, const std::optional<cgmath::BBox3<double>>& bounds, double aspect);

}  // namespace viewport
