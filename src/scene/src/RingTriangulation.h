// Triangulation of one face's rings for display, shared by the single-face
// query and mesh building. Private to the scene module.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Id.h"
#include "scene/SceneError.h"
#include "triangulate/Triangulate.h"

namespace scene::detail {

// Which triangulator a face goes to. Both give the same triangles; the general
// one alone serves as the reference that the shortcuts are checked against.
enum class Triangulator : std::uint8_t {
    WithShortcuts,  // triangles and convex quads skip the general triangulator
    GeneralOnly,
};

// The result of one face, with scratch space; reused from face to face.
struct RingTriangles {
    // Three per triangle into the face's points, counter-clockwise seen from
    // the side the normal points to.
    std::vector<std::uint32_t> indices;
    // Unit Newell normal of the outer ring.
    cgmath::Point3<double> normal;

    std::vector<cgmath::Point3<double>> outer;  // scratch
    std::vector<triangulate::Ring> flat;        // scratch
};

// The triangles of the commonest faces, a triangle or a convex quad.
struct SmallRingTriangles {
    std::array<std::uint32_t, 6> indices{};  // the first `count` used, as RingTriangles::indices
    std::uint32_t count = 0;                 // 3 or 6
    cgmath::Point3<double> normal;           // as RingTriangles::normal
};

// For a face of one ring of three or four points (context coordinates) that
// triangulate::TriangulateConvexSmall takes and that has a normal and a
// projection frame: exactly the indices and normal TriangulateRings gives it.
// Empty for every other ring, where TriangulateRings decides (and words any
// error). Nothing on the heap: the direct path of mesh building.
std::optional<SmallRingTriangles> TriangulateSmallRing(std::span<const cgmath::Point3<double>> ring);

// Triangulates face `face` given as `points`, ring after ring (outer first,
// `ring_sizes` points each, context coordinates). Errors and their order as
// for scene::TriangulateFace, with <id> the id of `face`.
std::expected<void, SceneError> TriangulateRings(model::EntityId face, std::span<const cgmath::Point3<double>> points,
                                                 std::span<const std::uint32_t> ring_sizes, Triangulator triangulator,
                                                 RingTriangles& result);

}  // namespace scene::detail
