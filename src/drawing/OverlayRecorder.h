// Builds a list of overlay primitives: holds a current style (colour, line width,
// line pattern, fill mode) and stamps a copy of it into every primitive it appends.
// It only copies points and style; no geometry work and no drawing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "drawing/OverlayPrimitive.h"

namespace drawing {

class OverlayRecorder {
public:
    // A new recorder is in exactly the state Clear leaves.
    OverlayRecorder() = default;

    // --- style; stays in force across adds until set again or cleared
    // Empties the list and restores black (0,0,0,1), width 1, solid, plain fill.
    void Clear();
    void SetColor(const Color& color) { color_ = color; }         // no clamping
    void SetLineWidth(float width);                                // stores max(0, width)
    void SetLinePattern(std::int32_t pattern) { pattern_ = pattern; }  // no validation
    void SetFillMode(std::int32_t mode) { fill_mode_ = mode; }         // no validation

    // --- recording; every add appends exactly one primitive, also for an empty span
    void AddWorldPrimitive(std::int32_t kind, std::span<const cgmath::Point3<double>> points);
    void AddScreenPrimitive(std::int32_t kind, std::span<const cgmath::Point2<float>> points);
    void AddSegments(std::span<const cgmath::Point3<double>> points) { AddWorldPrimitive(kSegments, points); }
    void AddPolyline(std::span<const cgmath::Point3<double>> points) { AddWorldPrimitive(kPolyline, points); }
    // Guide lines: like AddSegments, marked so that they are clipped to the frame's
    // depth range instead of widening it.
    void AddGuideSegments(std::span<const cgmath::Point3<double>> points);
    // Stores the points, max(0, size) and the current colour only.
    void AddMarkers(std::span<const cgmath::Point3<double>> points, float size);

    // --- queries
    const std::vector<OverlayPrimitive>& GetPrimitives() const { return primitives_; }  // recording order
    const Color& GetColor() const { return color_; }
    float GetLineWidth() const { return line_width_; }
    std::int32_t GetLinePattern() const { return pattern_; }
    std::int32_t GetFillMode() const { return fill_mode_; }

private:
    Color color_{0, 0, 0, 1};
    float line_width_ = 1.0f;
    std::int32_t pattern_ = kSolid;
    std::int32_t fill_mode_ = kPlainFill;
    std::vector<OverlayPrimitive> primitives_;
};

}  // namespace drawing
