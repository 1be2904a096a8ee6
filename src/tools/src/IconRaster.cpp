/*
 * Renders vector icon shapes into four-channel pixel buffers for toolbar icons and mouse cursors,
 * using distances instead of polygon filling. For each pixel centre EvaluateIconDistance finds the
 * signed distance to the nearest ink and the nearest tint over all layers, and the rasterizers
 * turn these into antialiased coverage and colour. The two Make functions place the shapes on the
 * cursor, alone or as a badge beside a crosshair, and pair each cursor with its hotspot. Layers
 * point to their shapes, which must outlive the rasterizing call.
 */
#include "tools/IconRaster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace tools {
namespace {

// Distance to nothing: it loses every minimum and gives zero coverage, so absent ink or tint needs
// no special case.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kChannels = 4;

// Toolbar icon: 2 pixels per unit, 3-pixel strokes, tint at 22 percent alpha.
constexpr double kIconScale = 2;
// Half widths are in pixels and do not grow with the layer's scale.
constexpr double kIconHalfWidth = 1.5;
constexpr double kIconTintAlpha = 0.22;

// Cursor of the icon itself: 1 pixel per unit, 2-pixel strokes. The bounding
// box grows strokes by half the icon's stroke width (in units).
constexpr double kCursorHalfWidth = 1.0;
// The icon's half width of 1.5 pixels divided by its 2 pixels per unit.
constexpr double kStrokeBoxGrowth = 0.75;

// Cursor colours and the halo, which reaches 1.25 pixels beyond the ink.
constexpr std::array<double, 3> kInkColor{250, 250, 247};
constexpr std::array<double, 3> kDarkColor{18, 22, 25};
constexpr double kHaloReach = 1.75;  // 0.5 + 1.25
constexpr double kCursorTintAlpha = 0.4;

// Crosshair cursor: four 1-pixel lines around (9.5, 9.5), and the badge (the
// icon at 0.625 pixels per unit) centred in the 17-pixel square from (15, 15).
constexpr double kCrosshairHalfWidth = 0.5;
constexpr double kBadgeScale = 0.625;
constexpr double kBadgeHalfWidth = 0.85;
constexpr double kBadgeSquare = 17;
constexpr double kBadgeCorner = 15;
constexpr std::int32_t kCrosshairHotspot = 9;

// Atomic so that images may be rasterized on several threads. Relaxed order is enough, because the
// count guards no other data.
std::atomic<std::uint64_t> rasterized_images{0};

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// Coverage of a pixel by a shape at signed distance d: a one-pixel ramp centred on the edge.
double Coverage(double distance) { return Clamp01(0.5 - distance); }

std::uint8_t ToByte(double value) { return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0, 255.0))); }

double SegmentDistance(IconPoint p, IconPoint a, IconPoint b) {
    const IconPoint ab = b - a;
    const double length_squared = ab.x * ab.x + ab.y * ab.y;
    double t = 0;
    // A segment of zero length keeps t at 0 and so measures the distance to its one point.
    if (length_squared != 0) t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length_squared, 0.0, 1.0);
    const IconPoint closest = a + ab * t;
    return std::hypot(p.x - closest.x, p.y - closest.y);
}

// Distance to the drawn line itself, never negative, in the shape's own units. A single point acts
// as a dot, which a stroke's width turns into a disc.
double OutlineDistance(const IconShape& shape, IconPoint p) {
    const std::vector<IconPoint>& points = shape.points;
    if (points.empty()) return kInfinity;
    if (points.size() == 1) return std::hypot(p.x - points[0].x, p.y - points[0].y);
    double best = kInfinity;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        best = std::min(best, SegmentDistance(p, points[i], points[i + 1]));
    }
    // Filled shapes are closed implicitly, strokes on request. With two points the closing edge
    // would repeat the first one.
    const bool closing = shape.kind != IconShapeKind::kStroke || shape.closed;
    if (closing && points.size() > 2) best = std::min(best, SegmentDistance(p, points.back(), points.front()));
    return best;
}

// Even-odd rule: count the edges that a ray from p towards +x crosses.
bool IsInside(const std::vector<IconPoint>& points, IconPoint p) {
    bool inside = false;
    // j trails i and starts at the last point, so the edge that closes the polygon is tested too.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const IconPoint& pi = points[i];
        const IconPoint& pj = points[j];
        // One end counts as above only when strictly higher, so a vertex level with p is not
        // counted twice. Horizontal edges fail this test, which also keeps the division away from
        // zero.
        if ((pi.y > p.y) != (pj.y > p.y) && p.x < (p.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x) {
            inside = !inside;
        }
    }
    return inside;
}

// Starts inverted, so the first point sets all four sides.
struct Box {
    double min_x = kInfinity;
    double min_y = kInfinity;
    double max_x = -kInfinity;
    double max_y = -kInfinity;
};

// Box of all points; stroke points grown by half the icon's stroke width.
Box DesignBox(const IconShapes& shapes) {
    Box box;
    for (const IconShape& shape : shapes.Shapes()) {
        const double grow = shape.kind == IconShapeKind::kStroke ? kStrokeBoxGrowth : 0;
        for (const IconPoint& p : shape.points) {
            box.min_x = std::min(box.min_x, p.x - grow);
            box.min_y = std::min(box.min_y, p.y - grow);
            box.max_x = std::max(box.max_x, p.x + grow);
            box.max_y = std::max(box.max_y, p.y + grow);
        }
    }
    return box;
}

// Each arm runs through pixel centres and has a half width of 0.5, so it fills one row or column
// fully: at 9.5 the coverage is 1, at 10.5 it is 0.
IconShapes CrosshairShapes() {
    IconShapes crosshair;
    crosshair.AddStroke({{3, 9.5}, {7, 9.5}})
        .AddStroke({{12, 9.5}, {16, 9.5}})
        .AddStroke({{9.5, 3}, {9.5, 7}})
        .AddStroke({{9.5, 12}, {9.5, 16}});
    return crosshair;
}

}  // namespace

// Combines all layers by taking minimums, which unites overlapping shapes without seams. Results
// are in pixels and negative inside a shape.
IconDistances EvaluateIconDistance(std::span<const IconLayer> layers, double x, double y) {
    IconDistances distances{kInfinity, kInfinity};
    for (const IconLayer& layer : layers) {
        // Goes into the layer's units here, and the distances are multiplied by the scale again
        // below. At scale 2, a point 1 unit from a stroke of half width 1.5 is 2 - 1.5 = 0.5
        // pixels outside it, where coverage ends.
        const IconPoint p{(x - layer.offset_x) / layer.scale, (y - layer.offset_y) / layer.scale};
        for (const IconShape& shape : layer.shapes->Shapes()) {
            const double outline = OutlineDistance(shape, p);
            if (shape.kind == IconShapeKind::kStroke) {
                distances.ink = std::min(distances.ink, outline * layer.scale - layer.half_width);
                continue;
            }
            const bool inside = !shape.points.empty() && IsInside(shape.points, p);
            const double signed_distance = (inside ? -outline : outline) * layer.scale;
            double& target = shape.kind == IconShapeKind::kSolid ? distances.ink : distances.tint;
            target = std::min(target, signed_distance);
        }
    }
    return distances;
}

// The icon is white throughout and carries its shape in alpha alone.
std::vector<std::uint8_t> RasterizeToolIcon(const IconShapes& shapes) {
    const std::array<IconLayer, 1> layers{IconLayer{&shapes, kIconScale, 0, 0, kIconHalfWidth}};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kIconSize * kIconSize * kChannels));
    for (int row = 0; row < kIconSize; ++row) {
        for (int column = 0; column < kIconSize; ++column) {
            const IconDistances d = EvaluateIconDistance(layers, column + 0.5, row + 0.5);
            // The maximum keeps ink over tint from adding up. A fully tinted pixel without ink
            // gets 0.22 * 255, stored as 56.
            const double alpha = std::max(Coverage(d.ink), kIconTintAlpha * Coverage(d.tint));
            std::uint8_t* pixel = &pixels[static_cast<std::size_t>((row * kIconSize + column) * kChannels)];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = ToByte(255 * alpha);
        }
    }
    rasterized_images.fetch_add(1, std::memory_order_relaxed);
    return pixels;
}

std::vector<std::uint8_t> RasterizeToolCursor(std::span<const IconLayer> layers) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kCursorSize * kCursorSize * kChannels));
    for (int row = 0; row < kCursorSize; ++row) {
        for (int column = 0; column < kCursorSize; ++column) {
            const IconDistances d = EvaluateIconDistance(layers, column + 0.5, row + 0.5);
            const double ink = Coverage(d.ink);
            // Full up to 0.75 pixels from the ink, then fading to nothing at 1.75.
            const double halo = Clamp01(kHaloReach - d.ink);
            const double tint = kCursorTintAlpha * Coverage(d.tint);
            // Ink over halo, halo over tint, tint over transparency.
            const double under_ink = (1 - ink) * (halo + (1 - halo) * tint);
            const double alpha = ink + under_ink;
            std::uint8_t* pixel = &pixels[static_cast<std::size_t>((row * kCursorSize + column) * kChannels)];
            for (int channel = 0; channel < 3; ++channel) {
                // The mix is weighted by alpha and divided by it again, since the pixels store
                // plain colour. Ink 0.5 over a full halo gives alpha 1 and red 125 + 9 = 134.
                // Alpha 0 has no colour to recover.
                const double mixed = ink * kInkColor[channel] + under_ink * kDarkColor[channel];
                pixel[channel] = alpha > 0 ? ToByte(mixed / alpha) : 0;
            }
            pixel[3] = ToByte(255 * alpha);
        }
    }
    rasterized_images.fetch_add(1, std::memory_order_relaxed);
    return pixels;
}

ToolIconImages MakeToolIconImages(const IconShapes& shapes, IconPoint hotspot) {
    const Box box = DesignBox(shapes);
    // Centres the box on the cursor. Rounding to whole pixels keeps the shapes' alignment to the
    // pixel grid.
    const double offset_x = std::round((box.min_x - box.max_x + kCursorSize) * 0.5 - box.min_x);
    const double offset_y = std::round((box.min_y - box.max_y + kCursorSize) * 0.5 - box.min_y);
    const std::array<IconLayer, 1> layers{IconLayer{&shapes, 1, offset_x, offset_y, kCursorHalfWidth}};
    return {RasterizeToolIcon(shapes), RasterizeToolCursor(layers),
            static_cast<std::int32_t>(std::floor(offset_x + hotspot.x)),
            static_cast<std::int32_t>(std::floor(offset_y + hotspot.y))};
}

ToolIconImages MakeCrosshairIconImages(const IconShapes& shapes) {
    // Built once and kept, so the layer's pointer stays valid.
    static const IconShapes crosshair = CrosshairShapes();
    const Box box = DesignBox(shapes);
    // Centres the scaled box in the badge square, in whole pixels.
    const auto badge_offset = [](double min, double max) {
        // A box from 0 to 24 is 15 pixels wide, leaving 2 of 17: the offset is 1 + 15 = 16 and the
        // badge covers 16 to 31.
        return std::round((kBadgeSquare - (max - min) * kBadgeScale) * 0.5 + kBadgeCorner - min * kBadgeScale);
    };
    const double offset_x = badge_offset(box.min_x, box.max_x);
    const double offset_y = badge_offset(box.min_y, box.max_y);
    // Both layers share one ink and one tint distance, so one halo surrounds both.
    const std::array<IconLayer, 2> layers{IconLayer{&crosshair, 1, 0, 0, kCrosshairHalfWidth},
                                          IconLayer{&shapes, kBadgeScale, offset_x, offset_y, kBadgeHalfWidth}};
    // The hotspot is the crosshair's centre pixel, wherever the badge lies. The toolbar icon is
    // made from the shapes alone.
    return {RasterizeToolIcon(shapes), RasterizeToolCursor(layers), kCrosshairHotspot, kCrosshairHotspot};
}

// Icons and cursors count separately, so one call of either Make function adds 2.
std::uint64_t RasterizedImageCount() { return rasterized_images.load(std::memory_order_relaxed); }

}  // namespace tools
