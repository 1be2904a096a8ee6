// How an input point shows what it snapped to: a two-layer marker at the point
// whose shape and colour tell the kind of snap, and, for a point carried along an
// axis from another point, a dotted guide back to that point and its own marker.
// Everything goes into the view's per-frame overlay; nothing decides whether to draw.
#pragma once

#include <vector>

#include "cgmath/Point.h"
#include "viewport/InferenceRecord.h"

namespace viewport {
class View;
}

namespace viewport::detail {

// Draws nothing for an invalid point. Overlay colour, width and pattern are left
// as the last step set them.
void DrawInputPoint(View& view, const InputPointData& point);

// Screen-space shapes as whole triangles (three points each), logical pixels.
// 24 triangles fanning from the centre.
std::vector<cgmath::Point2<float>> MakeDiscTriangles(cgmath::Point2<float> centre, float radius);
// Two diagonal bars (4 triangles) reaching `size` / cos 45 degrees - `half_width` from the centre.
std::vector<cgmath::Point2<float>> MakeCrossTriangles(cgmath::Point2<float> centre, float size, float half_width);
// An upright square or a diamond (2 triangles).
std::vector<cgmath::Point2<float>> MakeSquareTriangles(cgmath::Point2<float> centre, float half_size, bool diamond);
// Appends a bar of 2 triangles along unit `direction` with unit `normal` across it.
void AppendBarTriangles(cgmath::Point2<float> centre, cgmath::Point2<float> direction, cgmath::Point2<float> normal,
                        float half_length, float half_width, std::vector<cgmath::Point2<float>>& out);

}  // namespace viewport::detail
