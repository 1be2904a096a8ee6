// The filter every snap passes under the view's inference lock: under an axis
// lock only snaps on the locked axis survive, point snaps off it are carried onto
// it with a reference to where they came from and an edge snap moves to the
// edge's crossing with the axis; under a plane lock only snaps in the plane
// survive. Without a lock every snap passes unchanged.
#pragma once

#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point.h"
#include "viewport/Candidate.h"

namespace viewport {
class View;
}

namespace viewport::detail {

// What the filter reads; all of it belongs to one solve.
struct ConstraintContext {
    // The locked axis (line origin and direction of the candidate), when an axis is locked.
    const std::optional<Candidate>& axis_lock;
    const View& view;
    cgmath::Point2<float> effective_cursor;  // the cursor moved onto the locked axis's screen line
    cgmath::Affine3<double> context_transform;
    std::optional<cgmath::Plane3<double>> locked_plane;  // normal need not be of unit length
};

// Under an axis lock (degenerate axis: dropped): a candidate within max(1,
// |P - O|) * 1e-7 of the axis passes; an origin, endpoint, intersection or
// midpoint moves to its foot on the axis with a reference (its old position and
// data, and the context axis along which it moved, if any); an on-edge snap
// moves to the edge's crossing with the axis near the effective cursor (dropped
// without one); anything else is dropped. Then, under a plane lock, a result
// farther than max(1, |X - o|) * 1e-9 from the plane is dropped.
std::optional<Candidate> ConstrainCandidate(const ConstraintContext& context, Candidate candidate);

}  // namespace viewport::detail
