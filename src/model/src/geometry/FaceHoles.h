// Face hole validation: the holes of a face must be proper rings of nonzero
// area lying inside the outer boundary without crossing or running along it,
// and, when the caller asks for it, must neither overlap nor nest. Everything
// is judged in the face's own plane; the state is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

// Where a 2-D point lies against a ring, with the 1e-9 m boundary band.
enum class RingSide : std::uint8_t {
    Outside = 0,     // farther than 1e-9 from every edge, not contained
    OnBoundary = 1,  // within 1e-9 of some edge
    Inside = 2,      // farther than 1e-9 from every edge, contained
};

// The first hole violation of face `face`, or nothing. A face with at most one
// loop passes without any geometric work. `strict` == 1 adds the pairwise hole
// tests (any other value leaves them out). Every error is code 1, "face <id>
// <suffix>", ids [face], related [related] (callers pass the face's context).
// Touching at isolated points (a shared vertex, a vertex on an edge) is allowed.
// Ids the face refers to that do not resolve make the affected ring empty.
std::optional<ModelError> ValidateFaceHoles(const ModelState& state, EntityId face, std::uint64_t related, int strict);

// Rings below are 2-D, closed implicitly (the first point is not repeated).
// Some edge of `a` properly crosses some edge of `b` (both beyond 1e-9 of the
// other's line), or runs along it for more than 1e-9. False for an empty ring.
bool RingBoundariesCross(std::span<const cgmath::Point2<double>> a, std::span<const cgmath::Point2<double>> b);

// Some probe point of `x` lies on `side` of `y`: the vertices of x and the
// midpoints of the pieces of x's edges split at the vertices of y lying on them.
bool RingHasPointOnSide(std::span<const cgmath::Point2<double>> x, std::span<const cgmath::Point2<double>> y,
                        RingSide side);

// Two holes overlap or nest: their boundaries cross or run along each other,
// or a probe point of either lies inside the other.
bool HolesMeet(std::span<const cgmath::Point2<double>> a, std::span<const cgmath::Point2<double>> b);

// The strict pairwise hole test over a face's rings (outer first, then holes):
// only holes whose boxes, widened beyond the tests' tolerance, meet can meet,
// so a tree over the boxes names the candidates and many holes cost about
// their number rather than its square. Keeps a view of `rings`.
class HolePairing {
public:
    explicit HolePairing(std::span<const std::vector<cgmath::Point2<double>>> rings);
    // The first hole k, 1 <= k < i, that hole i meets (HolesMeet), as a scan
    // of k = 1, 2, ... would find it.
    std::optional<std::size_t> FirstEarlierMeeting(std::size_t i) const;

private:
    std::span<const std::vector<cgmath::Point2<double>>> rings_;
    BoxTree boxes_;
};

// Code 1, "face <id> <suffix>", ids [face], related [related].
ModelError MakeFaceHoleError(EntityId face, std::uint64_t related, std::string suffix);

}  // namespace model::detail
