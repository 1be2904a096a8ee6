// Triangulation of a planar polygon with holes, the one routine behind display meshes,
// planarity repair and tool previews. It works on 2-D rings in any consistent frame
// (metres in a plane's frame, or pixels) and knows nothing of the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"

namespace triangulate {

using Ring = std::vector<cgmath::Point2<double>>;

// Triangulates the region bounded by rings[0] (the outline) minus rings[1..] (the holes).
// Rings are open (the first point is not repeated) and may run either way round; their
// points are numbered in one flat sequence, ring 0's first, then ring 1's, and so on.
//
// Result: three indices per triangle into that numbering, each triangle counter-clockwise
// (positive area) in the rings' frame; together the triangles cover the region exactly once.
// Points that repeat their predecessor, and points on a straight run, may be left unused.
//
// Accepted: rings that touch themselves or each other at points (a hole touching the
// outline at a vertex, holes touching each other, a point of one ring lying on an edge of
// another) and holes sharing boundary stretches with the outline or other holes, as long as
// no area is covered twice.
// Empty result: no rings, a ring with fewer than three distinct points or zero area, a
// non-finite coordinate, more than 2^32 points, boundaries that cross, a hole outside the
// outline or overlapping another hole, any other overlap of area, or no area left at all.
// All decisions use exact orientation tests; no tolerance is applied.
std::vector<std::uint32_t> Triangulate(std::span<const Ring> rings);

// Triangles of the commonest polygon, a triangle or a convex quad, at a fraction of the cost.
struct SmallTriangulation {
    std::array<std::uint32_t, 6> indices{};
    std::uint32_t count = 0;  // indices used: 3 for a triangle, 6 for a quad
};

// For an outline of three or four points that turns strictly the same way at every
// corner (no repeated point, no straight corner) and no holes: exactly the indices, in
// the same order, that Triangulate gives for that single ring. Empty for every other
// ring (other point counts, a straight or reflex corner, a non-finite coordinate, a
// sliver whose rounded area disagrees with its exact turns); callers then use Triangulate.
std::optional<SmallTriangulation> TriangulateConvexSmall(std::span<const cgmath::Point2<double>> ring);

}  // namespace triangulate
