// How dashed and dotted lines are cut into dashes before they are drawn: world
// lines in view pixels after clipping to the view, screen lines along their pixel
// length. Pure CPU; the line renderer draws the pieces as solid segments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "drawing/FrameTransforms.h"
#include "drawing/OverlayPrimitive.h"

namespace render::detail {

// World patterns, view pixels: a dash (6 dashed, 1.5 dotted) then a 3-pixel gap.
inline constexpr double kWorldDashLength = 6.0;
inline constexpr double kWorldDotLength = 1.5;
inline constexpr double kWorldDashGap = 3.0;
// Screen patterns, view pixels: on-length and period.
inline constexpr double kScreenDashOn = 6.0;
inline constexpr double kScreenDashPeriod = 10.0;
inline constexpr double kScreenDotOn = 1.0;
inline constexpr double kScreenDotPeriod = 4.0;

// Cuts world segments (consecutive pairs; an odd last point is ignored) into dashes.
// Pattern 1 dashed, 2 dotted; any other pattern returns the points unchanged. Each
// pair is first clipped to the view (in front of the eye plane and within the four
// side planes of view_projection); a pair with nothing visible, or shorter than
// 1e-6 view pixels on screen, is dropped. Dashes start afresh at each pair's visible
// start and are placed perspective-correctly. Returns dash end-point pairs.
std::vector<cgmath::Point3<double>> SplitWorldPattern(std::span<const cgmath::Point3<double>> segment_points,
                                                      std::int32_t line_pattern, const FrameTransforms& transforms,
                                                      cgmath::Size<int> view_size);

// Cuts a screen primitive's lines into dashes of its own pattern, as point pairs.
// Kind 0 reads pairs (an odd last point is ignored) and restarts the pattern at every
// pair; kind 1 is a polyline whose pattern carries on across corners; other kinds
// give nothing. Patterns other than 1 and 2 return every pair unchanged; dashed and
// dotted skip pairs of zero or non-finite length.
std::vector<cgmath::Point2<float>> SplitScreenPattern(const drawing::ScreenPrimitive& primitive);

}  // namespace render::detail
