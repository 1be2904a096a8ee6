// Curve insertion: a polyline drawn segment by segment through edge insertion,
// its edges chained into curves, and a closed polyline on one circle turned
// into a full-circle arc curve. All segments share one mutation scope.
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using detail::CurveData;
using detail::EdgeData;
using detail::MutationWriter;

// Relative and absolute parts of the circle test's tolerance (metres): a point
// lies on the circle within max(radius * kCircleRelativeTolerance, kCircleAbsoluteTolerance).
constexpr double kCircleRelativeTolerance = 1e-8;
constexpr double kCircleAbsoluteTolerance = 1e-7;

const EdgeData& EdgeOf(const MutationWriter& writer, EntityId id) {
    return std::get<EdgeData>(writer.GetSlot(id.value).payload);
}

// The curve an edge already belongs to, when that curve is live.
bool BelongsToCurve(const MutationWriter& writer, EntityId edge) {
    const std::optional<EntityId> curve = EdgeOf(writer, edge).curve;
    return curve && curve->value < writer.GetState().entities.size() && writer.GetSlot(curve->value).deleted == 0;
}

// Chains the edges of one call into curves: an edge extends the open curve
// when it starts where the curve's last edge ends, and starts a new one otherwise.
class CurveChainer {
public:
    CurveChainer(MutationWriter& writer, std::uint64_t context) : writer_(writer), context_(context) {}

    void Add(EntityId edge) {
        if (BelongsToCurve(writer_, edge)) {
            open_.reset();  // an edge of an existing curve, or one retraced in this call
            return;
        }
        if (open_ && EdgeOf(writer_, edge).start != EdgeOf(writer_, Edges(*open_).back()).end) open_.reset();
        if (!open_) {
            open_ = EntityId{writer_.CreateEntity(detail::KindValue(EntityKind::Curve), CurveData{})};
            writer_.SetMembership(context_, detail::EntityList::Curves, open_->value, true);
            created_.push_back(*open_);
        }
        std::get<CurveData>(writer_.GetMutableSlot(open_->value).payload).edges.push_back(edge);
        std::get<EdgeData>(writer_.GetMutableSlot(edge.value).payload).curve = *open_;
    }

    const std::vector<EntityId>& Created() const { return created_; }
    const std::vector<EntityId>& Edges(EntityId curve) const {
        return std::get<CurveData>(writer_.GetSlot(curve.value).payload).edges;
    }

private:
    MutationWriter& writer_;
    std::uint64_t context_;
    std::optional<EntityId> open_;
    std::vector<EntityId> created_;
};

// The circle through three points: centre, radius and unit normal along
// (b - a) x (c - a); empty when the three points are (nearly) on one line.
struct Circle {
    Point center;
    double radius = 0;
    Point normal;
};
std::optional<Circle> CircleThrough(const Point& a, const Point& b, const Point& c) {
    const Point u = b - a;
    const Point v = c - a;
    const Point n = cgmath::Cross(u, v);
    const double n2 = cgmath::LengthSquared(n);
    if (!(n2 > cgmath::kLengthSquaredTolerance)) return std::nullopt;
    const Point offset =
        (cgmath::LengthSquared(u) * cgmath::Cross(v, n) + cgmath::LengthSquared(v) * cgmath::Cross(n, u)) / (2 * n2);
    const Point center = a + offset;
    return Circle{center, cgmath::Length(offset), n / std::sqrt(n2)};
}

// The full-circle arc through `points` (closed: first = last) when every point
// lies on the circle through the first point and the points a third and two
// thirds along the list, within the tolerance; a comparison with NaN fails.
std::optional<detail::ArcCurveData> RecogniseCircle(std::span<const Point> points) {
    const std::size_t n = points.size();
    const Point& p0 = points[0];
    const std::optional<Circle> circle = CircleThrough(p0, points[(n - 1) / 3], points[(2 * n - 2) / 3]);
    if (!circle) return std::nullopt;
    const double tolerance = std::max(circle->radius * kCircleRelativeTolerance, kCircleAbsoluteTolerance);
    for (const Point& p : points) {
        const Point d = p - circle->center;
        if (!(std::abs(cgmath::Length(d) - circle->radius) <= tolerance)) return std::nullopt;
        if (!(std::abs(cgmath::Dot(d, circle->normal)) <= tolerance)) return std::nullopt;
    }
    detail::ArcCurveData arc;
    arc.center = circle->center;
    arc.radius = circle->radius;
    arc.normal = circle->normal;
    arc.x_axis = (p0 - circle->center) / cgmath::Length(p0 - circle->center);
    arc.start_angle = 0;
    arc.end_angle = 2 * std::numbers::pi;
    arc.full_circle = 1;
    return arc;
}

}  // namespace

std::expected<EdgeInsertion, ModelError> Entities::InsertCurve(ModelOperation& operation, std::span<const Point> points,
                                                               bool recognise_circle) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(
            detail::MakeOperationError("curve insertion requires the active operation for this model"));
    }
    if (index_ >= state->contexts.size() || !state->contexts[index_].live || points.size() < 2) {
        return std::unexpected(ModelError{ModelError::kGeometry, "a curve requires a valid context and two points"});
    }

    MutationWriter writer(*state);
    // Curve membership changes no geometry.
    const detail::FacePhaseScope curve_bookkeeping(*state);
    CurveChainer chainer(writer, index_);
    bool faces_created = false;
    for (std::size_t i = 1; i < points.size(); ++i) {
        auto segment = InsertEdge(operation, points[i - 1], points[i], std::nullopt);
        if (!segment) return std::unexpected(std::move(segment.error()));
        faces_created = faces_created || segment->faces_created;
        for (const Edge& edge : segment->edges) chainer.Add(edge.GetId());
    }

    EdgeInsertion result;
    result.faces_created = faces_created;
    for (const EntityId curve : chainer.Created()) {
        for (const EntityId edge : chainer.Edges(curve)) result.edges.emplace_back(model_, edge);
    }

    const bool closed =
        points.size() >= 4 && cgmath::Distance(points.front(), points.back()) <= cgmath::kLengthTolerance;
    if (recognise_circle && closed && chainer.Created().size() == 1 && result.edges.size() == points.size() - 1) {
        if (std::optional<detail::ArcCurveData> arc = RecogniseCircle(points)) {
            // The curve becomes an arc curve in place: same id, same place in the curve list.
            detail::EntitySlot& slot = writer.GetMutableSlot(chainer.Created()[0].value);
            arc->edges = std::get<CurveData>(slot.payload).edges;
            slot.kind = detail::KindValue(EntityKind::ArcCurve);
            slot.payload = std::move(*arc);
        }
    }
    writer.Commit();
    return result;
}

}  // namespace model
