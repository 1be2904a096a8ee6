// One element drawn over the model that is not model geometry: tool previews,
// inference markers, guides, the selection highlight, outlines. Plain values that
// own their points; the renderer draws them and skips text labels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cgmath/Point.h"

namespace drawing {

// Red, green, blue, alpha, each nominally 0..1 (never clamped here).
using Color = std::array<float, 4>;

// How the points of a world or screen primitive are read.
enum PrimitiveKind : std::int32_t {
    kSegments = 0,   // consecutive pairs
    kPolyline = 1,   // each point joined to the next
    kTriangles = 2,  // consecutive triples
};
// Dash patterns of lines (lengths are set by the line drawing).
enum LinePattern : std::int32_t { kSolid = 0, kDashed = 1, kDotted = 2 };
// Fill of triangles, world and screen.
enum FillMode : std::int32_t { kPlainFill = 0, kStippledFill = 1 };

// Points in model (world) coordinates, metres. The kind is stored as given, unvalidated.
struct WorldPrimitive {
    std::int32_t kind = kSegments;
    std::vector<cgmath::Point3<double>> points;
    Color color{0, 0, 0, 1};
    float line_width = 1.0f;
    std::int32_t line_pattern = kSolid;
    std::int32_t fill_mode = kPlainFill;
    // Construction guide lines (segments far longer than any scene): they never
    // widen the frame's depth range and are drawn clipped to it.
    bool guide = false;
    friend bool operator==(const WorldPrimitive&, const WorldPrimitive&) = default;
};

// Points in the view's logical pixels (origin top left, y downwards).
struct ScreenPrimitive {
    std::int32_t kind = kSegments;
    std::vector<cgmath::Point2<float>> points;
    Color color{0, 0, 0, 1};
    float line_width = 1.0f;
    std::int32_t line_pattern = kSolid;
    std::int32_t fill_mode = kPlainFill;
    friend bool operator==(const ScreenPrimitive&, const ScreenPrimitive&) = default;
};

// One screen-aligned cross per world point whose arms span `size` logical pixels.
struct MarkerPrimitive {
    std::vector<cgmath::Point3<double>> points;
    float size = 0.0f;  // never negative when recorded
    Color color{0, 0, 0, 1};
    friend bool operator==(const MarkerPrimitive&, const MarkerPrimitive&) = default;
};

// Text drawn by the user interface, not by the renderer.
struct TextLabel {
    cgmath::Point2<float> position;  // logical pixels
    std::string text;
    Color color{0, 0, 0, 1};
    friend bool operator==(const TextLabel&, const TextLabel&) = default;
};

// The alternative index is a contract with the renderer and the user interface:
// 0 world, 1 screen, 2 markers, 3 text label. Never reorder.
using OverlayPrimitive = std::variant<WorldPrimitive, ScreenPrimitive, MarkerPrimitive, TextLabel>;

}  // namespace drawing
