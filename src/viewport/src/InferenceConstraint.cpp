/*
 * Passes a candidate snap through the active locks and returns it unchanged, moved, or not at all.
 * The axis lock is applied first: a candidate already on the axis stays put, a point snap is
 * projected onto it and remembers where it came from, and an edge snap slides to the edge's
 * crossing with the axis. The locked plane is tested last because it must judge the position that
 * the axis step produced.
 */
#include "viewport/InferenceConstraint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "viewport/PointClassification.h"

#include "InferenceConstants.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;


// The reference's source for a point snap of kind 1, 3, 4 or 5.
std::optional<ReferencePoint::Source> SourceOf(const Candidate& candidate) {
    InferenceRecord record = MakeInferenceRecord(candidate);
    // Each std::get names the alternative that MakeInferenceRecord builds for that kind; a
    // mismatch would throw std::bad_variant_access.
    switch (candidate.kind) {
        case inference_kind::kOrigin: return std::get<OriginData>(std::move(record));
        case inference_kind::kEndpoint: return std::get<EndpointData>(std::move(record));
        case inference_kind::kMidpoint: return std::get<MidpointData>(std::move(record));
        case inference_kind::kIntersection: return std::get<IntersectionData>(std::move(record));
        default: return std::nullopt;
    }
}

// The first context axis (14 red, 15 green, 16 blue) along which `from` reaches `to`.
std::optional<std::uint32_t> AxisBetween(const Point& from, const Point& to, const cgmath::Affine3<double>& transform) {
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Point a = transform.TransformVector(kUnitAxes[i]);
        const double aa = LengthSquared(a);
        // An axis collapsed by the transform is skipped, which also keeps the division by aa away
        // from zero.
        if (aa <= kDegenerateDirection) continue;
        const double t = Dot(to - from, a) / aa;
        // The tolerance grows with the distance but never drops below that of one metre: points
        // 500 m apart may miss by 5e-5 m.
        if (Distance(to, from + a * t) <= std::max(1.0, Distance(to, from)) * kRelativeTolerance) {
            return inference_kind::kRedAxis + i;
        }
    }
    return std::nullopt;
}

// Carries a candidate onto the locked axis, or drops it.
std::optional<Candidate> OntoAxis(const ConstraintContext& context, Candidate c) {
    const Point origin = context.axis_lock->line_origin;
    const Point direction = context.axis_lock->line_direction;
    const double dd = LengthSquared(direction);
    // The negated comparison also rejects NaN, which a plain <= test would let through.
    if (!(dd > kDegenerateDirection) || !std::isfinite(dd)) return std::nullopt;
    const Point p = c.position;
    // Orthogonal projection; the direction need not be unit length because dd divides it out. With
    // origin (0,0,0), direction (2,0,0) and p (3,4,0) the factor is 6 / 4 = 1.5 and the foot
    // (3,0,0).
    const Point foot = origin + direction * (Dot(p - origin, direction) / dd);
    if (Distance(p, foot) <= std::max(1.0, Distance(p, origin)) * kRelativeTolerance) return c;

    if (std::optional<ReferencePoint::Source> source = SourceOf(c)) {
        if (!IsFinite(foot)) return std::nullopt;
        // The reference keeps the position before the move, so a From Point guide can be drawn
        // back to it.
        c.reference = ReferencePoint{p, std::move(*source), AxisBetween(p, foot, context.context_transform)};
        c.position = foot;
        return c;
    }
    if (c.kind == inference_kind::kOnEdge) {
        const std::optional<Point> crossing =
            IntersectEdgeWithLine(context.view, c, origin, direction, context.effective_cursor);
        if (!crossing) return std::nullopt;
        c.position = *crossing;
        return c;
    }
    // Off the axis, the remaining kinds, such as a face or guide point, have no rule for moving
    // and are dropped.
    return std::nullopt;
}

}  // namespace

std::optional<Candidate> ConstrainCandidate(const ConstraintContext& context, Candidate candidate) {
    std::optional<Candidate> result;
    if (context.axis_lock) {
        result = OntoAxis(context, std::move(candidate));
        if (!result) return std::nullopt;
    } else {
        result = std::move(candidate);
    }
    if (context.locked_plane) {
        const Point& o = context.locked_plane->point;
        const Point& n = context.locked_plane->normal;
        const Point& x = result->position;
        // Off-plane candidates are dropped, never projected, so a point placed by the axis step
        // cannot leave the axis here.
        if (std::abs(Dot(n, x - o)) > std::max(1.0, Distance(x, o)) * kPlaneTolerance) return std::nullopt;
    }
    return result;
}

}  // namespace viewport::detail
