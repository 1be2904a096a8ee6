// The reference axes of the editing context as the GPU draws them: a constant
// table of 12 vertices (red, green, blue; positive then negative half of each) and
// the per-frame NDC end points, projected and clipped on the CPU. No graphics calls.
#pragma once

#include <array>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "drawing/FrameTransforms.h"

namespace render::detail {

// One record of the axes vertex buffer (24 bytes): which NDC slot the vertex takes,
// its colour, and 1.0 on a negative (dashed) half-axis.
struct ReferenceAxesVertex {
    float vertex_index;
    std::array<float, 4> color;
    float negative;
};
static_assert(sizeof(ReferenceAxesVertex) == 24);

inline constexpr std::array<float, 4> kAxisRed{211 / 255.0f, 47 / 255.0f, 47 / 255.0f, 1.0f};
inline constexpr std::array<float, 4> kAxisGreen{46 / 255.0f, 173 / 255.0f, 74 / 255.0f, 1.0f};
inline constexpr std::array<float, 4> kAxisBlue{41 / 255.0f, 98 / 255.0f, 255 / 255.0f, 1.0f};

inline constexpr std::array<ReferenceAxesVertex, 12> kReferenceAxesVertices{{
    {0, kAxisRed, 0}, {1, kAxisRed, 0}, {2, kAxisRed, 1}, {3, kAxisRed, 1},
    {4, kAxisGreen, 0}, {5, kAxisGreen, 0}, {6, kAxisGreen, 1}, {7, kAxisGreen, 1},
    {8, kAxisBlue, 0}, {9, kAxisBlue, 0}, {10, kAxisBlue, 1}, {11, kAxisBlue, 1},
}};

// End points in NDC, all at depth 1, as pairs in the order +X, -X, +Y, -Y, +Z, -Z,
// of the axes through the origin of `context_transform` along its linear part.
// With the origin in front of the eye, each pair starts at the origin's projection
// (also when that lies off-screen) and ends where the half-axis leaves the viewport
// or, when sooner, at its vanishing point; a half-axis with no visible part (end-on,
// off-screen) collapses to the origin. With the origin at or behind the eye plane,
// a pair covers just the visible part of its half-axis, never a mirrored one, and a
// half-axis with no visible part becomes a degenerate pair outside the viewport.
std::array<cgmath::Point3<float>, 12> ProjectReferenceAxes(const FrameTransforms& transforms,
                                                           const cgmath::Affine3<double>& context_transform);

// Framebuffer pixel of the first point (the origin, when in front of the eye) from
// which the negative half-axes count their dashes. `y_up` is true for the GL back
// ends, whose window coordinates grow upwards.
cgmath::Point2<float> AxesOriginScreen(const std::array<cgmath::Point3<float>, 12>& ndc_points,
                                       cgmath::Size<int> framebuffer_size, bool y_up);

}  // namespace render::detail
