/*
 * Turns strokes into straight segments, paints them into an RGBA image and encodes that image as
 * PNG. RasterizeAnnotations handles a stroke in two steps: it gathers the coverage of its segments
 * in a separate buffer, then blends the colour into the pixels once. Painting and encoding both
 * begin with the same size check, on which their pixel indexing relies. Strokes change the image
 * in place, so they must be painted before it is encoded.
 */
#include "feedback/Annotation.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

namespace feedback {
namespace {

using Point = cgmath::Point2<float>;

// Each wing of an arrow head leaves the shaft at this angle (radians).
constexpr double kArrowWingAngle = 0.5;

// The cast keeps the lowest byte after the shift: 0xFF33C2FF with index 1 gives 0xC2, which is
// 194.
std::uint8_t Channel(std::uint32_t color, int index) { return static_cast<std::uint8_t>(color >> (8 * index)); }

// Both sizes at least 1 and exactly width x height RGBA pixels (checked without overflow).
bool HasMatchingPixels(const CapturedImage& image) {
    if (image.width < 1 || image.height < 1 || image.pixels.empty()) return false;
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    // Dividing avoids a product that could overflow, but drops remainders, hence the last test: 7
    // pixels at 3 x 2 pass the division (7 / 3 = 2) and fail on 7 % 3 = 1.
    return image.pixels.size() % 4 == 0 && image.pixels.size() / 4 / width == height &&
           image.pixels.size() / 4 % width == 0;
}

// A stroke without points passes here and is dropped later, when it yields no segments.
bool IsDrawable(const AnnotationStroke& stroke) {
    if (!std::isfinite(stroke.width)) return false;
    return std::all_of(stroke.points.begin(), stroke.points.end(),
                       [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Half-open pixel range [floor(low), ceil(high)) clamped to [0, size].
std::pair<int, int> PixelRange(double low, double high, int size) {
    // Clamping happens while the value is still a double, since converting one outside the int
    // range is undefined. For size 100, low -3.2 and high 5.1 give the range 0 to 6.
    const double first = std::clamp(std::floor(low), 0.0, static_cast<double>(size));
    const double last = std::clamp(std::ceil(high), 0.0, static_cast<double>(size));
    return {static_cast<int>(first), static_cast<int>(last)};
}

std::uint8_t Blend(std::uint8_t old_value, double new_value, double alpha) {
    return static_cast<std::uint8_t>(std::round(old_value * (1.0 - alpha) + new_value * alpha));
}

}  // namespace

std::vector<Segment> StrokeSegments(const AnnotationStroke& stroke) {
    if (stroke.points.empty()) return {};
    const Point a = stroke.points.front();
    const Point b = stroke.points.back();
    switch (stroke.tool) {
        case AnnotationTool::Box:
            return {{{a.x, a.y}, {b.x, a.y}}, {{b.x, a.y}, {b.x, b.y}}, {{b.x, b.y}, {a.x, b.y}}, {{a.x, b.y}, {a.x, a.y}}};
        case AnnotationTool::Arrow: {
            std::vector<Segment> segments = {{a, b}};
            const double dx = static_cast<double>(b.x) - a.x;
            const double dy = static_cast<double>(b.y) - a.y;
            const double length = std::hypot(dx, dy);
            if (length > 0) {
                const double angle = std::atan2(dy, dx);
                // Half the shaft caps the head on short arrows: at width 4, a length of 100 gives
                // wings of 16 and a length of 20 gives wings of 10.
                const double head = std::min(0.5 * length, 4.0 * stroke.width);
                for (const double wing : {angle - kArrowWingAngle, angle + kArrowWingAngle}) {
                    // Subtracting the wing direction from b makes the wings point back towards the
                    // start of the shaft.
                    const Point tip{static_cast<float>(b.x - head * std::cos(wing)),
                                    static_cast<float>(b.y - head * std::sin(wing))};
                    segments.push_back({b, tip});
                }
            }
            return segments;
        }
        case AnnotationTool::Pen:
            break;
    }
    if (stroke.points.size() == 1) return {{a, a}};
    std::vector<Segment> segments;
    segments.reserve(stroke.points.size() - 1);
    for (std::size_t i = 1; i < stroke.points.size(); ++i) segments.push_back({stroke.points[i - 1], stroke.points[i]});
    return segments;
}

void RasterizeAnnotations(CapturedImage& image, std::span<const AnnotationStroke> strokes) {
    if (!HasMatchingPixels(image)) return;
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);

    for (const AnnotationStroke& stroke : strokes) {
        if (!IsDrawable(stroke)) continue;
        const std::vector<Segment> segments = StrokeSegments(stroke);
        if (segments.empty()) continue;
        // Fresh for each stroke, so the maximum is taken within one stroke while separate strokes
        // still blend over each other.
        std::vector<float> coverage(width * height, 0.0f);
        // The extra half pixel makes the soft edge. Width 4 gives r = 2.5: coverage is full up to
        // distance 1.5, half at 2 and gone at 2.5.
        const double r = 0.5 * stroke.width + 0.5;
        // Starts inverted, so the first visible segment sets the bounds, and a stroke wholly
        // outside the image leaves the blend loops with nothing to do.
        int min_x = image.width, max_x = 0, min_y = image.height, max_y = 0;  // touched area, half-open
        for (const Segment& segment : segments) {
            const double x0 = segment.start.x, y0 = segment.start.y;
            const double dx = segment.end.x - x0, dy = segment.end.y - y0;
            const double length2 = dx * dx + dy * dy;
            const auto [first_x, last_x] = PixelRange(std::min<double>(x0, segment.end.x) - r,
                                                      std::max<double>(x0, segment.end.x) + r, image.width);
            const auto [first_y, last_y] = PixelRange(std::min<double>(y0, segment.end.y) - r,
                                                      std::max<double>(y0, segment.end.y) + r, image.height);
            if (first_x >= last_x || first_y >= last_y) continue;
            min_x = std::min(min_x, first_x);
            max_x = std::max(max_x, last_x);
            min_y = std::min(min_y, first_y);
            max_y = std::max(max_y, last_y);
            for (int y = first_y; y < last_y; ++y) {
                for (int x = first_x; x < last_x; ++x) {
                    const double cx = x + 0.5 - x0;
                    const double cy = y + 0.5 - y0;
                    // Position of the nearest point along the segment, clamped so that the ends
                    // come out round; a zero-length segment uses its start and avoids dividing by
                    // 0. For (0,0) to (10,0) and pixel (11,1), u is 1.15 clamped to 1, the
                    // distance about 2.12, and with r = 2.5 the coverage about 0.38.
                    const double u = length2 > 0 ? std::clamp((cx * dx + cy * dy) / length2, 0.0, 1.0) : 0.0;
                    const double distance = std::hypot(cx - u * dx, cy - u * dy);
                    const auto value = static_cast<float>(std::clamp(r - distance, 0.0, 1.0));
                    float& cell = coverage[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
                    cell = std::max(cell, value);
                }
            }
        }
        const double stroke_alpha = Channel(stroke.color, 3) / 255.0;
        for (int y = min_y; y < max_y; ++y) {
            for (int x = min_x; x < max_x; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
                const double alpha = stroke_alpha * coverage[at];
                if (alpha <= 0) continue;
                std::uint8_t* pixel = &image.pixels[at * 4];
                for (int channel = 0; channel < 3; ++channel) {
                    pixel[channel] = Blend(pixel[channel], Channel(stroke.color, channel), alpha);
                }
                // Alpha moves towards 255 rather than the stroke's own alpha, so a translucent
                // mark never makes an opaque pixel see-through.
                pixel[3] = Blend(pixel[3], 255.0, alpha);
            }
        }
    }
}

std::expected<std::vector<std::uint8_t>, std::string> EncodeScreenshotPng(const CapturedImage& image) {
    if (!HasMatchingPixels(image)) return std::unexpected(std::string("the screenshot has no pixels"));
    std::vector<std::uint8_t> png;
    const auto append = [](void* context, void* data, int size) {
        auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    // The callback appends to png through the context pointer; the last argument is the row
    // stride, width * 4 because rows have no gaps.
    const int written =
        stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    if (written == 0 || png.empty()) return std::unexpected(std::string("could not encode the screenshot as PNG"));
    return png;
}

}  // namespace feedback
