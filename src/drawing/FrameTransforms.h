// Per-frame camera maths shared by every drawing step: the eye and target, a near
// and far distance that fit the scene and the frame's overlays, the single-precision
// view-projection matrix, its inverse, and the inverse from which the sky shader
// reconstructs view rays. Pure CPU; no graphics calls.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/Mat4.h"

namespace render::detail {

struct FrameTransforms {
    cgmath::Point3<double> target;
    cgmath::Point3<double> eye;
    // Largest distance of a scene-bounds corner from the world origin, at least 0.01 m; 1 without bounds.
    double scene_radius = 1.0;
    double eye_distance = 0.0;  // |eye - target|, metres
    // Clip distances along the view direction, metres: 0.001 <= near_plane, and
    // far_plane >= near_plane + max(near_plane * 1e-5, 0.01).
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    Mat4 view_projection;          // projection * view
    Mat4 inverse_view_projection;  // Inverse(view_projection)
    // Inverse of (projection with near 1, far 2 [orthographic: height as at distance 1])
    // times the rotation-only view: unprojects NDC to view rays for the sky.
    Mat4 sky_inverse_view_projection;
    std::array<float, 3> world_up{0, 0, 1};  // the camera's up, normalised
};

// Builds the frame's record from the snapshot's camera, framebuffer size and
// overlay lists. The near/far range starts from the scene (or a 1 m radius without
// bounds) and widens for every world point and marker of the selection overlay
// and overlay lists whose draw flags are set. Screen primitives, text labels, the
// context outline and guide lines never widen it. `zero_to_one_depth`: clip depth
// runs from 0 to w (true) or from -w to w (false, the GL convention). A degenerate
// camera (eye on target, up along the view direction) or an empty framebuffer
// gives non-finite matrices; callers draw nothing for those.
FrameTransforms ComputeFrameTransforms(const drawing::FrameSnapshot& snapshot,
                                       const std::optional<cgmath::BBox3<double>>& scene_bounds,
                                       bool zero_to_one_depth);

// The part of segment a-b whose depth along the view direction lies within
// [near_plane, far_plane]; empty when none of it does. Guide lines, far longer
// than any scene, are drawn through this so they never leave the depth range.
std::optional<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> ClipToDepthRange(
    const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, const FrameTransforms& transforms);

}  // namespace render::detail
