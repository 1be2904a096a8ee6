// Triangles of one model face for display and highlighting, in the face's own
// drawing-context coordinates; callers place them with the occurrence's
// world transform. Reads the model through the handle and changes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "scene/SceneError.h"

namespace model::detail {

struct TriangulatedPolygon {
    // All ring points, ring after ring (outer first), each ring in loop order
    // with a vertex repeated in its ring kept once.
    std::vector<cgmath::Point3<double>> vertices;
    // Three per triangle into vertices, counter-clockwise seen from the side
    // the normal points to.
    std::vector<std::uint32_t> indices;
    // Unit Newell normal of the outer ring.
    cgmath::Point3<double> normal;
};

}  // namespace model::detail

namespace scene {

// Errors, in the order they are checked:
//   code 0 "face <id> has a degenerate normal": the face has no rings (also a
//          face handle that is not live);
//   code 0 "face has fewer than three distinct render vertices": some ring has
//          fewer than 3 distinct vertices (all rings are checked before the normal);
//   code 0 "face <id> has a degenerate normal": the outer ring has no Newell normal;
//   code 0 "face <id> has no projection basis";
//   code 1 "failed to triangulate face <id> with loop sizes [<n>,<m>,...]": the
//          triangulator gives nothing (self-overlapping or crossing rings, holes
//          outside the outline, zero area ...);
//   code 1 "triangulation produced an invalid vertex for face <id>".
// <id> is the face's entity id in decimal.
std::expected<model::detail::TriangulatedPolygon, SceneError> TriangulateFace(const model::Face& face);

}  // namespace scene
