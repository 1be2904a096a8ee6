// The last stage of a solve: which holder gives the point, which kinds it
// reports in which order, its face, degrees of freedom and label. A strong snap
// beats an axis inference, a snap on the inferred axis is reported with both
// kinds, and a face gives way to the axis.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "viewport/HitTests.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InputPoint.h"
#include "viewport/PointClassification.h"

#include "InferenceConstants.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;

// The highest snap priority that beats an axis inference (origin, endpoint,
// intersection, guide point, midpoint, on edge, on line).
constexpr std::int32_t kStrongSnapPriority = 2;

std::uint32_t ContainerCount(const Candidate& c) {
    return c.path ? static_cast<std::uint32_t>(c.path->GetContainers().size()) : 0;
}

// The point carried onto the locked axis from a reference: the snap at the
// reference's foot on the axis, reported as classified there, From Point and the axis.
InputPointData FromPointResult(const View& view, const QueryScene& scene, const model::InstancePath& path,
                               const InferenceSearch& search) {
    const Candidate& snap = *search.best_snap;
    const Candidate& axis = *search.axis_lock;
    InputPointData result;
    result.valid = true;
    result.position = snap.position;
    std::optional<Candidate> here;
    ClassifyPoint(here, view, scene, path, search.context_transform, snap.position);
    if (here) {
        result.inferences.push_back(MakeInferenceRecord(*here));
        result.path_depth = ContainerCount(*here);
    }
    result.inferences.emplace_back(FromPointData{*snap.reference});
    result.inferences.push_back(MakeInferenceRecord(axis));
    result.degrees_of_freedom = 0;
    result.label = "From " + InferenceKindDisplayName(GetSourceKind(snap.reference->source)) +
                   std::string(kInferenceLabelSeparator) +
                   InferenceKindDisplayName(axis.kind);
    return result;
}

// Whether the snap lies on the axis of `axis` through the base point; an edge
// snap off it moves to the edge's crossing with the axis when that is visible.
bool PutOnAxis(const View& view, const QueryScene& scene, cgmath::Point2<float> cursor,
               const InferenceSearch& search, const Candidate& axis, Candidate& snap) {
    const Point a = search.context_transform.TransformVector(kUnitAxes[axis.kind - inference_kind::kRedAxis]);
    const Point& base = search.base_point;
    if (LengthSquared(a) > kDegenerateDirection) {
        const Point foot = base + a * (Dot(snap.position - base, a) / LengthSquared(a));
        if (Distance(snap.position, foot) <= std::max(1.0, Distance(snap.position, base)) * kRelativeTolerance) {
            return true;
        }
    }
    if (snap.kind != inference_kind::kOnEdge) return false;
    const std::optional<Point> crossing = IntersectEdgeWithLine(view, snap, base, a, cursor);
    if (!crossing || !IsPointVisible(view, scene, *crossing)) return false;
    snap.position = *crossing;
    return true;
}

// Degrees of freedom of a point on an axis that also lies on a face or an edge:
// 1 when the axis runs in the face's plane or along the edge, else 0.
std::int32_t AxisDegreesOfFreedom(const Candidate& result, const Candidate& axis, const Point& base,
                                  std::int32_t table_value) {
    const Point& l = axis.line_direction;
    if (result.kind == inference_kind::kOnFace && result.normal) {
        return std::abs(Dot(l, *result.normal)) <= Length(l) * kPlaneTolerance ? 1 : 0;
    }
    if (result.kind == inference_kind::kOnEdge && result.edge) {
        const Point p0 = result.transform.TransformPoint(result.edge->GetStart().GetPosition());
        const Point p1 = result.transform.TransformPoint(result.edge->GetEnd().GetPosition());
        return IsPointOnLine(p0, base, l) && IsPointOnLine(p1, base, l) ? 1 : 0;
    }
    return table_value;
}

}  // namespace

InputPointData ChooseInferenceResult(const View& view, const QueryScene& scene, const model::InstancePath& path,
                                     cgmath::Point2<float> cursor, InferenceSearch search) {
    // 1-2. Under an axis lock the snap gives the axis point; one carried from a reference is a From Point.
    if (search.axis_lock && search.best_snap) {
        search.best_axis = *search.axis_lock;
        search.best_axis->position = search.best_snap->position;
        if (search.best_snap->reference) return FromPointResult(view, scene, path, search);
    }
    // 3. A locked axis that gives no point gives nothing.
    if (search.axis_locked && !search.best_axis) return {};
    // 4. A snap off the locked plane is dropped.
    if (search.locked_plane && search.best_snap) {
        const Point& xp = search.locked_plane->point;
        const Point& p = search.best_snap->position;
        if (std::abs(Dot(search.locked_plane->normal, p - xp)) > std::max(1.0, Distance(p, xp)) * kPlaneTolerance) {
            search.best_snap.reset();
        }
    }

    // 5-6. The result candidate and its kinds.
    std::optional<Candidate> chosen;
    std::vector<std::uint32_t> kinds;
    if (search.best_axis) {
        const Candidate& axis = *search.best_axis;
        std::optional<Candidate> annotation;
        bool snap_wins = false;
        if (search.best_snap) {
            Candidate& snap = *search.best_snap;
            if (PutOnAxis(view, scene, cursor, search, axis, snap)) {
                annotation = snap;
            } else if (!search.axis_locked && snap.priority <= kStrongSnapPriority) {
                snap_wins = true;
            }
        }
        if (snap_wins) {
            chosen = *search.best_snap;
            kinds = {search.best_snap->kind};
        } else {
            // No snap, an axis lock, or a face snap off the axis: what lies at the axis point.
            if (!annotation) ClassifyPoint(annotation, view, scene, path, search.context_transform, axis.position);
            chosen = annotation ? *annotation : axis;
            if (annotation && IsMarkerInferenceKind(annotation->kind)) kinds.push_back(annotation->kind);
            kinds.push_back(axis.kind);
        }
    } else if (search.best_snap) {
        chosen = *search.best_snap;
        kinds = {search.best_snap->kind};
    } else if (search.plane_point) {
        chosen = *search.plane_point;
        kinds = {inference_kind::kFree};
    }

    // 7. Fill the result.
    InputPointData result;
    if (!chosen || !IsFinite(chosen->position)) return result;
    const Candidate& r = *chosen;
    result.valid = true;
    result.position = r.position;
    result.inferences.reserve(kinds.size());
    for (std::uint32_t kind : kinds) {
        const bool from_axis = search.best_axis && search.best_axis->kind == kind;
        result.inferences.push_back(MakeInferenceRecord(from_axis ? *search.best_axis : r));
    }
    result.path_depth = ContainerCount(r);
    if (const std::optional<Candidate>& face = search.nearest_face) {
        const double to_eye = Distance(r.position, view.GetCamera().GetEye());
        const double depth = ProjectPoint(view, r.position).depth;
        if (face->depth + std::max(1.0, to_eye) * kRelativeTolerance >= depth) {
            result.face = std::get<OnFaceData>(MakeInferenceRecord(*face));
        }
    }
    result.degrees_of_freedom = InferenceDegreesOfFreedom(kinds);
    if (kinds.size() >= 2 && search.best_axis) {
        result.degrees_of_freedom =
            AxisDegreesOfFreedom(r, *search.best_axis, search.base_point, result.degrees_of_freedom);
    }
    result.label = BuildInferenceLabel(kinds);
    return result;
}

InputPointData SolveInference(const View& view, const QueryScene& scene, const InferenceState& state,
                              const model::InstancePath& path, cgmath::Point2<float> cursor,
                              const InputPoint& reference, const std::optional<cgmath::Plane3<double>>& plane) {
    std::optional<InferenceSearch> search =
        SearchInferenceCandidates(view, scene, state, path, cursor, reference, plane);
    if (!search) return {};
    return ChooseInferenceResult(view, scene, path, cursor, std::move(*search));
}

}  // namespace viewport::detail
