// Marks on the feedback screenshot (pen lines, arrows, boxes), kept in screenshot pixels
// and burnt into the full-resolution image with anti-aliased edges before it is encoded as
// PNG. The live drawing on the form's canvas belongs to the interface.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Point.h"

namespace feedback {

// A window capture: RGBA8, rows from top to bottom without gaps. It counts as present when
// both sizes are above 0 and the pixels are not empty.
struct CapturedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

enum class AnnotationTool : std::int32_t { Pen = 0, Arrow = 1, Box = 2 };

struct AnnotationStroke {
    AnnotationTool tool = AnnotationTool::Pen;
    std::uint32_t color = 0;  // red in the lowest byte, then green, blue, alpha in the highest
    float width = 4;          // line width in screenshot pixels
    // Screenshot pixels, origin top-left, y down. A pen keeps every sampled point; an arrow
    // or a box keeps its start and end point.
    std::vector<cgmath::Point2<float>> points;
};

struct PaletteColor {
    const char* label;
    std::uint32_t packed;
};
inline constexpr std::array<PaletteColor, 3> kAnnotationPalette = {{
    {"Red", 0xFF4D4DFF},     // 255, 77, 77
    {"Yellow", 0xFF33C2FF},  // 255, 194, 51
    {"Blue", 0xFFFFA34D},    // 77, 163, 255
}};

struct Segment {
    cgmath::Point2<float> start;
    cgmath::Point2<float> end;
};

// The straight pieces a stroke is drawn with (each with round ends at its width):
//   box: the four sides of the rectangle spanned by the first and last point;
//   arrow: the shaft, then (when it has length L > 0) two head wings of length
//     min(L / 2, 4 x width), 0.5 rad off the shaft on either side;
//   pen: one zero-length segment for a single point, else one per consecutive pair.
// No points give no segments.
std::vector<Segment> StrokeSegments(const AnnotationStroke& stroke);

// Paints the strokes into the image in order, later over earlier. Coverage per pixel is
// the largest over the stroke's segments (joints are not painted twice): r - d clamped to
// [0, 1], with r = width / 2 + 0.5 and d the distance from the pixel centre. Marks running
// outside are clamped to the image. An image whose pixel count does not match its size,
// and a stroke with a non-finite point or width, are left alone.
void RasterizeAnnotations(CapturedImage& image, std::span<const AnnotationStroke> strokes);

// The image as an RGBA8 PNG file (colour type 6). Errors: "the screenshot has no pixels"
// (a size below 1 or a pixel count that does not match), "could not encode the screenshot
// as PNG".
std::expected<std::vector<std::uint8_t>, std::string> EncodeScreenshotPng(const CapturedImage& image);

}  // namespace feedback
