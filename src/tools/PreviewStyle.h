// The colours and line widths of the drawing tools' previews. A preview that
// follows an axis is drawn in that axis's colour and wide; any other preview
// is dark and thin. A few tools add colours of their own for what they alone
// show (tangent arcs, freehand planes and markers, the square diagonal).
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/OverlayPrimitive.h"

namespace viewport {
class View;
}

namespace tools {

inline constexpr drawing::Color kRedAxisColor{0.85f, 0.1f, 0.1f, 1.0f};
inline constexpr drawing::Color kGreenAxisColor{0.1f, 0.65f, 0.15f, 1.0f};
inline constexpr drawing::Color kBlueAxisColor{0.1f, 0.25f, 0.9f, 1.0f};
inline constexpr drawing::Color kDarkPreviewColor{0.1f, 0.1f, 0.1f, 1.0f};
inline constexpr drawing::Color kArcTangentColor{0.0f, 0.65f, 0.85f, 1.0f};
inline constexpr drawing::Color kFreehandOffAxisColor{0.65f, 0.15f, 0.65f, 1.0f};
inline constexpr drawing::Color kFreehandMarkerColor{0.15f, 0.35f, 0.85f, 1.0f};
inline constexpr drawing::Color kSquareDiagonalColor{0.0f, 0.0f, 1.0f, 1.0f};

// Width of a preview that follows an axis, and of every other preview, in pixels.
inline constexpr float kAxisPreviewWidth = 3.0f;
inline constexpr float kPreviewWidth = 1.5f;

// Colour of axis 0 (red), 1 (green) or 2 (blue); dark for any other index.
drawing::Color AxisPreviewColor(int axis);

// Sets the view's overlay colour, width and the solid pattern.
void SetPreviewStyle(viewport::View& view, const drawing::Color& color, float width);
// The style of a preview along axis 0, 1 or 2 (wide, in the axis colour), or
// dark and thin for any other index.
void SetAxisPreviewStyle(viewport::View& view, int axis);

// Axis index of the first red, green or blue axis inference among `kinds`; -1 when none.
int AxisOfInferenceKinds(const std::vector<std::uint32_t>& kinds);

}  // namespace tools
