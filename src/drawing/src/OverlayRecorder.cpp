/*
 * Records overlay primitives in one list in call order, storing with each the drawing state held
 * at that moment.
 */
#include "drawing/OverlayRecorder.h"

#include <algorithm>

namespace drawing {

// Assigning a fresh recorder puts the drawing state back to its defaults along with emptying the
// list.
void OverlayRecorder::Clear() {
    *this = OverlayRecorder{};
}

void OverlayRecorder::SetLineWidth(float width) {
    // With 0.0f as first argument, a NaN width also ends up as 0, because the comparison with it
    // is false.
    line_width_ = std::max(0.0f, width);
}

void OverlayRecorder::AddWorldPrimitive(std::int32_t kind, std::span<const cgmath::Point3<double>> points) {
    primitives_.emplace_back(WorldPrimitive{kind, {points.begin(), points.end()}, color_, line_width_, pattern_, fill_mode_});
}

void OverlayRecorder::AddGuideSegments(std::span<const cgmath::Point3<double>> points) {
    AddWorldPrimitive(kSegments, points);
    // back() is the world primitive appended just above, so std::get finds the right alternative.
    std::get<WorldPrimitive>(primitives_.back()).guide = true;
}

void OverlayRecorder::AddScreenPrimitive(std::int32_t kind, std::span<const cgmath::Point2<float>> points) {
    primitives_.emplace_back(
        ScreenPrimitive{kind, {points.begin(), points.end()}, color_, line_width_, pattern_, fill_mode_});
}

void OverlayRecorder::AddMarkers(std::span<const cgmath::Point3<double>> points, float size) {
    primitives_.emplace_back(MarkerPrimitive{{points.begin(), points.end()}, std::max(0.0f, size), color_});
}

}  // namespace drawing
