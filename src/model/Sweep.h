// Sweeping a planar profile face along a polyline path: the polygons of the surface it
// traces (computed without touching the model) and their commit into the open operation,
// which replaces the profile, reuses coinciding vertices and edges and refuses a
// non-manifold result. Both work in the coordinates of the context holding the profile.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

// The rings of one planar face, outer ring first, then the holes; each ring lists its
// corners once, and the ring order gives the front by the right-hand rule.
using SweepPolygon = std::vector<std::vector<cgmath::Point3<double>>>;

// The polygons the profile traces along `path` (point i to point i + 1 is segment i; a
// path whose ends meet is closed): the start pieces, then each segment's side faces, then
// the end cap. Reads the model only. Every refusal has code 1.
std::expected<std::vector<SweepPolygon>, ModelError> BuildSweep(const Face& profile,
                                                                std::span<const cgmath::Point3<double>> path);

// Writes the sweep into `operation`, which must be the open operation of the profile's
// model (else code 4). The profile face is replaced; a refusal leaves the model unchanged.
// The caller commits or aborts the operation.
std::expected<void, ModelError> ApplySweep(const Face& profile, const ModelOperation& operation,
                                           std::span<const cgmath::Point3<double>> path);

}  // namespace model
