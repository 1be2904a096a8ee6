// The boundary of a solid after one of its faces is pushed or pulled: the union of the
// solid with the prism the face sweeps when it moves out, the difference when it moves in.
// Pieces come back sorted by plane (each shell face's, the moved face's, the free side
// walls'). Also the closed-shell test and the point classification it rests on. Pure
// functions without spatial index; lengths in metres, tolerance 1e-9 m.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "cgmath/Point.h"
#include "model/ModelError.h"
#include "model/src/geometry/Plane.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail::extrusion {

using Shell = std::vector<Polygon>;

struct TrimmedShell {
    // Per input face (same index): the result pieces in its plane group. An untouched face
    // comes back as one piece equal to it; the extruded face's entry is normally empty.
    std::vector<std::vector<Polygon>> faces;
    // The result pieces in the plane of the moved face.
    std::vector<Polygon> cap;
    // The result pieces of side walls lying in no shell face's plane, in group order.
    std::vector<Polygon> sides;
};

// What a point classification reads; refers to data owned by the running Trim call.
struct TrimContext {
    const Shell& shell;
    const std::vector<Plane>& shell_planes;
    const Plane& face_plane;
    double distance = 0;
    std::size_t face_index = 0;
    // The face moves out of the solid (union) rather than into it (difference).
    bool outward = false;
};

// Trims `shell` by moving face `face_index` (below shell.size()) by `distance` along its
// ring-0 normal. Every piece is a valid polygon counter-clockwise about its group plane.
// Errors (code 1): the closed-shell error (input or result), "extrusion requires a shell with
// nonzero volume" (|signed volume| <= 1e-27 m³), the classification errors below, and the
// validation errors of faces and produced regions. The first failure ends the call.
std::expected<TrimmedShell, ModelError> Trim(const Shell& shell, std::size_t face_index, double distance);

// Every polygon valid and every piece of boundary (edges split at vertices lying on them)
// walked exactly twice, once each way; else "extrusion intersecting cuts require a closed,
// consistently oriented shell". An empty shell passes.
std::expected<void, ModelError> ValidateClosedShell(const Shell& shell);

// True when the point lies inside the result solid (by ray parity against the shell and a
// direct prism test). Errors (code 1): "extrusion intersection has insufficient sampling
// clearance" for a point on a shell face; "extrusion cannot classify a degenerate solid
// intersection" when all six probe rays graze a face's plane or boundary.
std::expected<bool, ModelError> ClassifyTrimPoint(const TrimContext& context, const cgmath::Point3<double>& point);

}  // namespace model::detail::extrusion
