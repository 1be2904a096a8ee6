/*
 * Shared steps for drawing tools: finding a plane and a frame in it, holding the pointer to that
 * plane, and writing the outline to the model. Picking and plane work use world coordinates;
 * ToContext converts the finished points to the editing context before InsertOutline adds them to
 * its entities. FinishOperation then closes the operation.
 */
#include "tools/DrawingSupport.h"

#include <cmath>

#include "cgmath/OrthonormalBasis.h"
#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {

using P3 = cgmath::Point3<double>;

void ClearViewFeedback(const ToolContext& context) {
    if (context.view == nullptr) return;
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
}

// The columns are the context's axes in world space and keep any scale of the transform, so they
// need not have unit length.
std::array<P3, 3> ContextAxes(const model::InstancePath& path) {
    const cgmath::Affine3<double> world = path.GetTransform();
    return {world.Column(0), world.Column(1), world.Column(2)};
}

P3 AxisPlaneNormal(const P3& a, const P3& b) { return Normalized(Cross(a, b)); }

std::pair<P3, P3> InPlaneFrame(const model::InstancePath& path, const P3& n) {
    for (const P3& axis : ContextAxes(path)) {
        // Removes the part of the axis along n, which must have unit length. For n = (1, 0, 0) and
        // an unrotated context the first axis leaves zero, so the second gives u = (0, 1, 0) and v
        // = (0, 0, 1).
        const P3 a = axis - n * Dot(axis, n);
        if (LengthSquared(a) > cgmath::kLengthSquaredTolerance) {
            const P3 u = Normalized(a);
            return {u, Normalized(Cross(n, u))};
        }
    }
    return cgmath::OrthonormalBasis(n);
}

std::optional<P3> FaceNormalAt(const viewport::InputPoint& point) {
    const std::optional<model::Face> face = point.GetFace();
    if (!face) return std::nullopt;
    const std::vector<model::EdgeUse> uses = face->GetOuterLoop().GetEdgeUses();
    if (uses.size() < 2) return std::nullopt;
    const cgmath::Affine3<double> transform = point.GetTransform();
    // The vertices are transformed before the cross product, so the normal stays perpendicular to
    // the face under uneven scaling.
    const P3 p0 = transform.TransformPoint(uses[0].GetStart().GetPosition());
    for (std::size_t i = 1; i < uses.size(); ++i) {
        const P3 a = transform.TransformPoint(uses[i].GetStart().GetPosition());
        const P3 b = transform.TransformPoint(uses[i].GetEnd().GetPosition());
        const P3 n = Cross(a - p0, b - p0);
        // Skips corners in line with the first vertex. From (0, 0, 0), the edge (1, 0, 0) to (2,
        // 0, 0) gives zero, while (2, 0, 0) to (2, 2, 0) gives (0, 0, 4), hence (0, 0, 1).
        if (LengthSquared(n) > cgmath::kLengthSquaredTolerance) return Normalized(n);
    }
    return std::nullopt;
}

std::expected<std::optional<P3>, ToolError> PointOnPlaneUnderPointer(const viewport::View& view,
                                                                      cgmath::Point2<float> position,
                                                                      const P3& origin, const P3& normal) {
    // A ray closer to the plane than this dot product counts as running along it.
    constexpr double kParallelRay = 1e-12;
    auto ray = view.GetPickRay(position);
    if (!ray) return std::unexpected(ToolError::InvalidInput(ray.error()));
    const double d = Dot(ray->direction, normal);
    if (std::abs(d) <= kParallelRay) return std::optional<P3>{};
    const double t = Dot(origin - ray->origin, normal) / d;
    // A plane behind the ray's origin gives an empty result, not an error; the negated test also
    // catches NaN.
    if (!(t >= 0)) return std::optional<P3>{};
    return std::optional<P3>{ray->origin + ray->direction * t};
}

std::expected<void, ToolError> ForceOntoPlane(const viewport::View& view, const model::InstancePath& path,
                                              cgmath::Point2<float> position, const P3& origin, const P3& normal,
                                              viewport::InputPoint& point) {
    auto picked = point.Pick(view, path, position);
    if (!picked) return std::unexpected(ToolError::InvalidInput(picked.error()));
    // A pick already on the plane is kept with what it snapped to. The normal must have unit
    // length for this to be a distance.
    if (point.IsValid() && std::abs(Dot(point.GetPosition() - origin, normal)) <= cgmath::kLengthTolerance) return {};
    point.Clear();
    auto hit = PointOnPlaneUnderPointer(view, position, origin, normal);
    if (!hit) return std::unexpected(hit.error());
    // Without a hit the point stays cleared and the call still succeeds, so callers must check the
    // point's validity.
    if (*hit) point = viewport::InputPoint(**hit);
    return {};
}

std::vector<P3> ToContext(const model::InstancePath& path, std::span<const P3> world) {
    const cgmath::Affine3<double> inverse = path.GetTransform().Inverse();
    std::vector<P3> local;
    local.reserve(world.size());
    for (const P3& p : world) local.push_back(inverse.TransformPoint(p));
    return local;
}

std::expected<void, ToolError> InsertOutline(const model::InstancePath& path, model::ModelOperation& operation,
                                             std::span<const P3> points) {
    const model::Entities entities = path.GetEntities();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The modulo closes the outline: with four points the last edge runs from 3 to 0. An error
        // returns at once, with the earlier edges still in the open operation.
        auto inserted = entities.InsertEdge(operation, points[i], points[(i + 1) % points.size()], std::nullopt);
        if (!inserted) return std::unexpected(ToolError::FromModelError(inserted.error()));
    }
    return {};
}

std::expected<std::optional<model::ModelChangeSet>, ToolError> FinishOperation(model::ModelOperation& operation) {
    // An operation without changes is aborted, and the empty result tells the caller that nothing
    // was committed.
    if (!operation.HasChanges()) {
        operation.Abort();
        return std::optional<model::ModelChangeSet>{};
    }
    auto committed = operation.Commit();
    if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
    return std::optional<model::ModelChangeSet>{std::move(*committed)};
}

}  // namespace tools
