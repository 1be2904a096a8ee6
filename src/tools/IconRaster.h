// Rasterisation of icon shapes into the two images of a tool: a 48 x 48
// toolbar icon, white with the coverage in its alpha channel, and a 32 x 32
// cursor, light ink with a dark halo, with its hotspot. Every pixel comes from
// the signed distance between its centre (c + 0.5, r + 0.5) and the shapes,
// which gives antialiased edges without supersampling. Pixels are RGBA, 8 bits
// per channel, straight alpha, rows top to bottom without gaps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/IconShapes.h"

namespace tools {

inline constexpr int kIconSize = 48;
inline constexpr int kCursorSize = 32;

// One placement of a shape list in pixel space.
struct IconLayer {
    const IconShapes* shapes = nullptr;
    double scale = 1;       // pixels per design unit
    double offset_x = 0;    // pixel column of the design origin
    double offset_y = 0;    // pixel row of the design origin
    double half_width = 1;  // half the stroke width, in pixels
};

// Signed distances in pixels from a sample point to the ink (strokes and
// solids) and to the tint of all layers; negative inside, +infinity when
// there is nothing of that kind.
struct IconDistances {
    double ink;
    double tint;
};

struct ToolIconImages {
    std::vector<std::uint8_t> icon_pixels;    // 48 x 48 x 4 bytes
    std::vector<std::uint8_t> cursor_pixels;  // 32 x 32 x 4 bytes
    std::int32_t hotspot_x = 0;
    std::int32_t hotspot_y = 0;
};

// The distances at the pixel-space point (x, y). A single-point stroke is a
// dot of radius `half_width`; a shape without points adds nothing.
IconDistances EvaluateIconDistance(std::span<const IconLayer> layers, double x, double y);

// The toolbar icon: the shapes at 2 pixels per unit without offset, strokes 3
// pixels wide; tint shows as 22 percent alpha.
std::vector<std::uint8_t> RasterizeToolIcon(const IconShapes& shapes);
// The cursor: ink (250, 250, 247) over a dark halo (18, 22, 25) that grows the
// ink by 1.25 pixels, over the tint at 40 percent, over transparency.
std::vector<std::uint8_t> RasterizeToolCursor(std::span<const IconLayer> layers);

// The icon and, as cursor, the icon itself at one pixel per unit, centred in
// the cursor by its bounding box; `hotspot` is in design units.
ToolIconImages MakeToolIconImages(const IconShapes& shapes, IconPoint hotspot);
// The icon and, as cursor, a crosshair with hotspot (9, 9) and a small copy of
// the icon in the square from (15, 15) to (32, 32).
ToolIconImages MakeCrosshairIconImages(const IconShapes& shapes);

// How many icons and cursors this process has rasterised so far.
std::uint64_t RasterizedImageCount();

}  // namespace tools
