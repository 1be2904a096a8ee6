// Vector pictograms of the tool icons: shapes on a 24 x 24 unit design grid
// (x to the right, y downwards), and the point helpers the designs are made
// of. Shapes may reach beyond the grid; nothing is scaled to fit. Angles are
// in degrees, measured from +x towards +y (clockwise on the screen).
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Point.h"

namespace tools {

using IconPoint = cgmath::Point2<double>;

enum class IconShapeKind : std::uint32_t {
    kStroke = 0,  // the polyline through the points, in ink, with round ends and joins
    kTint = 1,    // the polygon of the points, filled with the translucent tint
    kSolid = 2,   // the polygon of the points, filled with ink
};

// Polygons (Tint, Solid) are always closed and filled by the even-odd rule.
struct IconShape {
    IconShapeKind kind = IconShapeKind::kStroke;
    std::vector<IconPoint> points;
    bool closed = false;  // a Stroke's closing segment; Tint and Solid carry true
};

// An ordered list of shapes (the order does not change the picture). Each
// builder appends and returns the list, so that calls chain.
class IconShapes {
public:
    IconShapes& AddStroke(std::vector<IconPoint> points, bool closed = false);
    IconShapes& AddTint(std::vector<IconPoint> points);
    IconShapes& AddSolid(std::vector<IconPoint> points);
    // A lightly filled polygon with an ink outline: a Tint of the points, then
    // a closed Stroke of them.
    IconShapes& AddOutlined(std::vector<IconPoint> points);
    // A small ink disc: a Solid circle of radius 1.75 around `centre`.
    IconShapes& AddDot(IconPoint centre);

    const std::vector<IconShape>& Shapes() const { return shapes_; }

private:
    std::vector<IconShape> shapes_;
};

// --- point helpers (design units) ---
// 48 points at the angles k x 7.5 degrees, k = 0 to 47.
std::vector<IconPoint> IconCirclePoints(IconPoint centre, double radius);
// n + 1 points from `from_degrees` to `to_degrees`, both included, in n equal
// steps: n = ceil(|to - from| / 7.5) when that is 5 or more, else 4 (equal
// angles give 5 equal points).
std::vector<IconPoint> IconArcPoints(IconPoint centre, double radius, double from_degrees, double to_degrees);
// The corners (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y).
std::vector<IconPoint> IconRectanglePoints(IconPoint a, IconPoint b);
// Appends 16 points of the cubic Bezier curve from the list's last point over
// the controls `c1`, `c2` to `end`, at t = k / 16 for k = 1 to 16. An empty
// list has no start point and gets nothing.
void AppendIconCubic(std::vector<IconPoint>& points, IconPoint c1, IconPoint c2, IconPoint end);
// Turns a shape drawn along +x from the origin into one that runs from the
// grid's lower left corner (4, 20) up and to the right at 45 degrees.
std::vector<IconPoint> PlaceIconDiagonally(std::vector<IconPoint> points);

}  // namespace tools
