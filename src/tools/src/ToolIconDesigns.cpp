// The pictograms, in design units on the 24 x 24 grid (y downwards). Designs
// drawn "diagonally" are drawn along +x from the origin and then placed to run
// from the grid's lower left corner up and to the right.
#include "tools/ToolIconDesigns.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tools {
namespace {

using Points = std::vector<IconPoint>;

// Length of each arm of an arrowhead.
constexpr double kArrowArm = 3.25;

// An open V at the end E of an arc that ends at `degrees`: through
// E - a t - a n, E and E - a t + a n, with t the arc's running direction at
// its end and n pointing away from its centre.
Points Arrowhead(IconPoint end, double degrees) {
    // Worked example for 0 degrees: t is (0, 1) and n is (1, 0), so the two arms end at E +
    // (-3.25, -3.25) and E + (3.25, -3.25), both behind the tip as seen along t.
    const double radians = degrees * std::numbers::pi / 180.0;
    const IconPoint t{-std::sin(radians), std::cos(radians)};
    const IconPoint n{std::cos(radians), std::sin(radians)};
    return {end - t * kArrowArm - n * kArrowArm, end, end - t * kArrowArm + n * kArrowArm};
}

// An arc stroke with an arrowhead at its end.
void AddArrowArc(IconShapes& shapes, IconPoint centre, double radius, double from, double to) {
    // The last point is copied out before the arc is moved into the shapes; reading it afterwards
    // would touch a moved-from vector. Using the computed point, and not the angle again, makes
    // the arrowhead meet the stroke exactly. The arc must have at least one point.
    Points arc = IconArcPoints(centre, radius, from, to);
    const IconPoint end = arc.back();
    shapes.AddStroke(std::move(arc)).AddStroke(Arrowhead(end, to));
}

// The slab that Extrude and Sweep lift: a tinted top face with its two visible sides.
void AddSlab(IconShapes& shapes) {
    // The face is a flattened diamond centred on (12, 14), the point where the arrows of Extrude
    // and Sweep start. The sides hang 3 units below it, e.g. (12, 18) to (12, 21) for the front
    // edge, so a change to one height must be made in all three shapes.
    shapes.AddOutlined({{3, 14}, {12, 10}, {21, 14}, {12, 18}})
        .AddStroke({{3, 14}, {3, 17}, {12, 21}, {21, 17}, {21, 14}})
        .AddStroke({{12, 18}, {12, 21}});
}

Points Diagonal(Points points) { return PlaceIconDiagonally(std::move(points)); }

// The hotspot of the diagonal designs: their origin, placed at the lower left corner.
constexpr IconPoint kDiagonalTip{4, 20};

}  // namespace

ToolIconImages MakeSelectIcon() {
    IconShapes shapes;
    // The first vertex is the arrow's tip and is repeated below as the hotspot, so the two must
    // change together.
    shapes.AddOutlined({{5, 2.5}, {5, 19.5}, {9.25, 15.5}, {12.25, 21.5}, {15, 20.25}, {12, 14.25}, {17.75, 14.25}});
    return MakeToolIconImages(shapes, {5, 2.5});
}

ToolIconImages MakeEraserIcon() {
    IconShapes shapes;
    // The tint covers only the first 6.5 units of the 15 unit long block, and the cross stroke at
    // 6.5 marks where it stops.
    shapes.AddTint(Diagonal({{0, 4.5}, {6.5, 4.5}, {6.5, -4.5}, {0, -4.5}}))
        .AddStroke(Diagonal({{0, 4.5}, {15, 4.5}, {15, -4.5}, {0, -4.5}}), true)
        .AddStroke(Diagonal({{6.5, 4.5}, {6.5, -4.5}}));
    return MakeToolIconImages(shapes, kDiagonalTip);
}

ToolIconImages MakeLineIcon() {
    IconShapes shapes;
    // The solid point has the same slope as the sharpened part, 1.1 / 2 = 2.75 / 5 = 0.55, so its
    // sides lie on the outline's sides.
    shapes.AddOutlined(Diagonal({{0, 0}, {5, 2.75}, {20, 2.75}, {20, -2.75}, {5, -2.75}}))
        .AddStroke(Diagonal({{5, 2.75}, {5, -2.75}}))
        .AddStroke(Diagonal({{16.5, 2.75}, {16.5, -2.75}}))
        .AddSolid(Diagonal({{0, 0}, {2, 1.1}, {2, -1.1}}));
    return MakeToolIconImages(shapes, kDiagonalTip);
}

ToolIconImages MakeFreehandIcon() {
    // The curve starts with one point because each cubic continues from the last point in the
    // list. The controls around the joint at (12, 12) differ from it by (2, 7) on both sides, so
    // the two pieces meet without a kink.
    Points curve{{3, 17}};
    AppendIconCubic(curve, {5, 5}, {10, 5}, {12, 12});
    AppendIconCubic(curve, {14, 19}, {19, 19}, {21, 7});
    IconShapes shapes;
    shapes.AddStroke(std::move(curve));
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeArcIcon() {
    IconShapes shapes;
    // With y downwards, 180 to 360 degrees passes through the top, (12, 7.5). The arc's ends are
    // 12 - 8.5 = 3.5 and 12 + 8.5 = 20.5 in x, where the dots sit.
    shapes.AddStroke(IconArcPoints({12, 16}, 8.5, 180, 360)).AddDot({3.5, 16}).AddDot({20.5, 16});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeRectangleIcon() {
    IconShapes shapes;
    shapes.AddOutlined(IconRectanglePoints({3.5, 5.5}, {20.5, 18.5})).AddDot({3.5, 5.5}).AddDot({20.5, 18.5});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeCircleIcon() {
    IconShapes shapes;
    // The radius line ends at 12 + 8.5 = 20.5, on the circle itself.
    shapes.AddOutlined(IconCirclePoints({12, 12}, 8.5))
        .AddStroke({{12, 12}, {20.5, 12}})
        .AddDot({12, 12})
        .AddDot({20.5, 12});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakePolygonIcon() {
    Points hexagon;
    // Corners lie 60 degrees apart on a circle of radius 9. The first, at 0 degrees, is (21, 12),
    // which the radius stroke and the dot below rely on.
    for (int k = 0; k < 6; ++k) {
        const double radians = k * 60 * std::numbers::pi / 180.0;
        hexagon.push_back({12 + 9 * std::cos(radians), 12 + 9 * std::sin(radians)});
    }
    IconShapes shapes;
    shapes.AddOutlined(std::move(hexagon)).AddStroke({{12, 12}, {21, 12}}).AddDot({12, 12}).AddDot({21, 12});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeExtrudeIcon() {
    IconShapes shapes;
    AddSlab(shapes);
    // The shaft rises from the middle of the slab's top face, and the head's arms go back 3.5
    // units down and to each side of its tip.
    shapes.AddStroke({{12, 14}, {12, 2.5}}).AddStroke({{8.5, 6}, {12, 2.5}, {15.5, 6}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeOffsetIcon() {
    IconShapes shapes;
    // The inner rectangle is inset by the same 4.5 units on each side: 3 to 7.5, 4 to 8.5, 21 to
    // 16.5 and 20 to 15.5.
    shapes.AddStroke(IconRectanglePoints({3, 4}, {21, 20}), true)
        .AddOutlined(IconRectanglePoints({7.5, 8.5}, {16.5, 15.5}));
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeSweepIcon() {
    IconShapes shapes;
    AddSlab(shapes);
    // The path leaves the middle of the face, rises to y = 5 and turns right, so its arrowhead
    // points along +x.
    shapes.AddStroke({{12, 14}, {12, 5}, {20.5, 5}}).AddStroke({{17, 1.5}, {20.5, 5}, {17, 8.5}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeMoveIcon() {
    IconShapes shapes;
    // Both axes reach 9.5 units from the centre, and each of the four heads goes back 3 units and
    // 3 to either side.
    shapes.AddStroke({{12, 2.5}, {12, 21.5}})
        .AddStroke({{2.5, 12}, {21.5, 12}})
        .AddStroke({{9, 5.5}, {12, 2.5}, {15, 5.5}})
        .AddStroke({{9, 18.5}, {12, 21.5}, {15, 18.5}})
        .AddStroke({{5.5, 9}, {2.5, 12}, {5.5, 15}})
        .AddStroke({{18.5, 9}, {21.5, 12}, {18.5, 15}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeRotateIcon() {
    IconShapes shapes;
    // The sweep of 300 degrees leaves a gap from 240 to 300, centred on 270, which is the top
    // because y points down.
    AddArrowArc(shapes, {12, 12}, 8.5, -60, 240);
    shapes.AddDot({12, 12});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeScaleIcon() {
    IconShapes shapes;
    // The large corner and the small square share the point (3, 21). The arrow runs on the
    // diagonal through it, from 5 units out at (8, 16) to 17 units out at (20, 4), so it points
    // away from the fixed corner.
    shapes.AddStroke({{3, 9}, {3, 21}, {15, 21}})
        .AddOutlined(IconRectanglePoints({3, 14}, {10, 21}))
        .AddStroke({{8, 16}, {20, 4}})
        .AddStroke({{14, 4}, {20, 4}, {20, 10}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeFlipIcon() {
    IconShapes shapes;
    // The right triangle mirrors the left one in the line x = 12, each x becoming 24 - x: 9 to 15
    // and 3 to 21.
    shapes.AddStroke({{12, 2.5}, {12, 21.5}})
        .AddStroke({{9, 6}, {3, 18}, {9, 18}}, true)
        .AddOutlined({{15, 6}, {21, 18}, {15, 18}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakeMeasureIcon() {
    IconShapes shapes;
    // Ticks stand 4 units apart and alternate between 3 and 4.5 units in length.
    shapes.AddOutlined(IconRectanglePoints({2.5, 7.5}, {21.5, 16.5}))
        .AddStroke({{6.5, 7.5}, {6.5, 10.5}})
        .AddStroke({{10.5, 7.5}, {10.5, 12}})
        .AddStroke({{14.5, 7.5}, {14.5, 10.5}})
        .AddStroke({{18.5, 7.5}, {18.5, 12}});
    return MakeCrosshairIconImages(shapes);
}

ToolIconImages MakePaintIcon() {
    IconShapes shapes;
    // Three parts follow each other along the axis, each starting where the one before ends: 0 to
    // 7, 7 to 10.5 and 10.5 to 20.5.
    shapes.AddOutlined(Diagonal({{0, 0}, {3, 2.8}, {7, 3.25}, {7, -3.25}, {3, -2.8}}))
        .AddStroke(Diagonal({{7, 3.25}, {10.5, 3.25}, {10.5, -3.25}, {7, -3.25}}), true)
        .AddStroke(Diagonal({{10.5, 1.75}, {20.5, 1.75}, {20.5, -1.75}, {10.5, -1.75}}), true);
    return MakeToolIconImages(shapes, kDiagonalTip);
}

ToolIconImages MakePickMaterialIcon() {
    // The outline has to run round in one direction: the flat end's lower y first, then the arc
    // from (16.5, -2.5) over (19, 0) to (16.5, 2.5), then back to x = 12.5. Swapping the two added
    // points would make it cross itself.
    Points bulb{{12.5, -2.5}};
    for (const IconPoint& p : IconArcPoints({16.5, 0}, 2.5, -90, 90)) bulb.push_back(p);
    bulb.push_back({12.5, 2.5});
    IconShapes shapes;
    shapes.AddOutlined(Diagonal({{0, 0}, {2, 1.4}, {11, 1.4}, {11, -1.4}, {2, -1.4}}))
        .AddStroke(Diagonal({{11, 3.5}, {11, -3.5}}))
        .AddOutlined(Diagonal(std::move(bulb)));
    return MakeToolIconImages(shapes, kDiagonalTip);
}

ToolIconImages MakeOrbitIcon() {
    IconShapes shapes;
    shapes.AddOutlined(IconCirclePoints({12, 12}, 4.5));
    // The starts are 180 degrees apart, so the arrows oppose each other: 200 to 310 and 20 to 130,
    // with a gap of 70 degrees after each.
    for (const double start : {200.0, 20.0}) AddArrowArc(shapes, {12, 12}, 9.5, start, start + 110);
    return MakeToolIconImages(shapes, {12, 12});
}

ToolIconImages MakePanIcon() {
    // The outline of an open hand: four finger tips, then the thumb.
    Points hand{{8, 12.5}, {8, 7}};
    // Each finger tip is a cubic 3.3 units wide whose controls lie straight above its two ends,
    // giving a round cap. The push_back after it moves along the shared x to the height where the
    // next finger begins.
    AppendIconCubic(hand, {8, 3.7}, {11.3, 3.7}, {11.3, 7});
    hand.push_back({11.3, 4.8});
    AppendIconCubic(hand, {11.3, 2.05}, {14.6, 2.05}, {14.6, 4.8});
    hand.push_back({14.6, 5.9});
    AppendIconCubic(hand, {14.6, 3.15}, {17.9, 3.15}, {17.9, 5.9});
    hand.push_back({17.9, 8.1});
    AppendIconCubic(hand, {17.9, 5.35}, {21.2, 5.35}, {21.2, 8.1});
    hand.push_back({21.2, 14.7});
    // This bends round the palm to the wrist side; the last cubic then forms the thumb and returns
    // to the first point, (8, 12.5).
    AppendIconCubic(hand, {21.2, 23.5}, {12.4, 23.5}, {9.1, 19.1});
    hand.push_back({4.7, 13.6});
    AppendIconCubic(hand, {2.5, 10.3}, {5.8, 9.2}, {8, 12.5});
    IconShapes shapes;
    // The lines between the fingers start at the lower of the two neighbouring tip ends, e.g. 7
    // and not 4.8 at x = 11.3, so they do not stick out above the outline.
    shapes.AddOutlined(std::move(hand))
        .AddStroke({{11.3, 7}, {11.3, 11.4}})
        .AddStroke({{14.6, 5.9}, {14.6, 11.4}})
        .AddStroke({{17.9, 8.1}, {17.9, 12.5}});
    return MakeToolIconImages(shapes, {14.6, 14.7});
}

ToolIconImages MakeZoomIcon() {
    IconShapes shapes;
    // The handle starts 4.75 units out on both axes, about 6.72 from the centre and so just
    // outside the radius of 6.5. The hotspot is the lens centre.
    shapes.AddOutlined(IconCirclePoints({10, 10}, 6.5))
        .AddStroke({{7, 10}, {13, 10}})
        .AddStroke({{10, 7}, {10, 13}})
        .AddStroke({{14.75, 14.75}, {21, 21}});
    return MakeToolIconImages(shapes, {10, 10});
}

}  // namespace tools
